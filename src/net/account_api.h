// TAccountAPI: the module's gateway to the account service library beside it,
// for the upload of a company's approved-levy information and declaration data.
// Each request carries appId, a timestamp (UTC epoch milliseconds) and appKey, the
// SHA-1 of appId, the signing value and the timestamp; appId and the signing value
// are settings ("AccountAppId", "AccountSignValue" of the cipher keys file).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "ktrx/host/account_api.h"

namespace ktrx {

class TAccountAPI {
 public:
  explicit TAccountAPI(const std::string& libraryPath);
  ~TAccountAPI();
  TAccountAPI(const TAccountAPI&) = delete;
  TAccountAPI& operator=(const TAccountAPI&) = delete;

  // The module folder + "AppModules/KTRX/DirarEdovada/libktAccountApi.so".
  static std::string LibraryPath();

  // Posts the caller's JSON object with timestamp, appId and appKey added to
  // "/etax/national/hdxxSync". False with error set on failure.
  bool UploadQyHdxx(const std::string& json, std::string& error);
  // Posts {taxNo, jsonData, timestamp, appId, appKey} to "/etax/national/taxDetailSync".
  bool UploadQySbData(const std::string& taxNo, const std::string& jsonData, std::string& error);

  bool Loaded() const { return post_ != nullptr; }

 private:
  bool Post(const std::string& body, const std::string& path, const std::string& logName, std::string& error);

  void* handle_ = nullptr;
  KtAccountServiceFn put_ = nullptr;
  KtAccountServiceFn post_ = nullptr;
  KtAccountServiceFn delete_ = nullptr;
  KtAccountServiceFn get_ = nullptr;
};

// The one instance, made on first use over LibraryPath().
TAccountAPI& AccountAPI();

// The request signature: SHA-1 of Format("%s%s%d", appId, signValue, timestamp) as
// 40 upper-case hex digits.
std::string AccountApiSignature(const std::string& appId, const std::string& signValue, int64_t timestampMs);
// The settings with their defaults.
std::string AccountAppId();
std::string AccountSignValue();

}  // namespace ktrx

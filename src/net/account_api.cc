#include "net/account_api.h"

#include <dlfcn.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "frame/cipher_keys.h"
#include "frame/env.h"
#include "frame/log.h"
#include "frame/paths.h"
#include "ktrx/format.h"
#include "util/crypto.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kSystemName = "LMBK";

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(CurrentEnv().Now().time_since_epoch()).count();
}

// Adds timestamp, appId and appKey to a request body.
void Sign(Json& body) {
  int64_t ts = NowMs();
  std::string appId = AccountAppId();
  body["timestamp"] = ts;
  body["appId"] = appId;
  body["appKey"] = AccountApiSignature(appId, AccountSignValue(), ts);
}

}  // namespace

std::string AccountApiSignature(const std::string& appId, const std::string& signValue, int64_t timestampMs) {
  return Sha1HexUpper(Format("%s%s%d", appId, signValue, timestampMs));
}

std::string AccountAppId() { return CipherKey("AccountAppId", "34597691401182"); }
std::string AccountSignValue() { return CipherKey("AccountSignValue", "Pk8vLw2Hqa"); }

std::string TAccountAPI::LibraryPath() { return ModuleFolder() + kAccountApiFolder + kAccountApiLibraryName; }

TAccountAPI::TAccountAPI(const std::string& libraryPath) {
  handle_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    LogError("[TAccountAPI.Create]账户服务库[" + libraryPath + "]加载失败：" + (why ? why : ""));
    return;
  }
  auto entry = [&](const char* name) { return reinterpret_cast<KtAccountServiceFn>(dlsym(handle_, name)); };
  put_ = entry("doPutService");
  post_ = entry("doPostService");
  delete_ = entry("doDeleteService");
  get_ = entry("doGetService");
}

TAccountAPI::~TAccountAPI() {
  if (handle_) dlclose(handle_);
}

TAccountAPI& AccountAPI() {
  static TAccountAPI api(TAccountAPI::LibraryPath());
  return api;
}

bool TAccountAPI::Post(const std::string& body, const std::string& path, const std::string& logName,
                       std::string& error) {
  try {
    if (!post_) throw std::runtime_error("账户服务库不可用");
    ComPtr<IKtAccountReply> reply;
    if (post_(body, kSystemName, path, reply.Put()) != 0 || !reply) throw std::runtime_error("账户服务调用失败");
    LogMsg(logName + reply->GetText());
    if (EqualsIgnoreCase(reply->GetCode(), "0000")) return true;
    error = reply->GetMessage();
    return false;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool TAccountAPI::UploadQyHdxx(const std::string& json, std::string& error) {
  const std::string path = "/etax/national/hdxxSync";
  try {
    Json body = Json::parse(json);
    if (!body.is_object()) throw std::runtime_error("核定信息不是JSON对象");
    Sign(body);
    LogMsg(Format("UploadQyHdxx请求:%s ", path));
    return Post(body.dump(), path, Format("UploadQyHdxx请求:%s ", path), error);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool TAccountAPI::UploadQySbData(const std::string& taxNo, const std::string& jsonData, std::string& error) {
  const std::string path = "/etax/national/taxDetailSync";
  try {
    Json body{{"taxNo", taxNo}, {"jsonData", jsonData}};
    Sign(body);
    LogMsg(Format("UploadQySbData请求:%s  %s ", path, taxNo));
    return Post(body.dump(), path, Format("UploadQySbData请求:%s  %s ", path, taxNo), error);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

}  // namespace ktrx

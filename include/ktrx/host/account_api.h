// The account service library beside the module ("AppModules/KTRX/DirarEdovada/
// libktAccountApi.so"): it carries the module's calls to the maker's account
// services. Each entry takes the JSON body, the calling system's name and the
// service path and hands back a reply object; 0 means the call was made.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"

namespace ktrx {

struct IKtAccountReply : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{6A0C2E51-4F7B-4D3A-9B1E-2C8D5F0A7E64}");

  // The reply's whole text, its result code ("0000" is success) and message.
  virtual std::string GetText() = 0;
  virtual std::string GetCode() = 0;
  virtual std::string GetMessage() = 0;

 protected:
  ~IKtAccountReply() = default;
};

using KtAccountServiceFn = int32_t (*)(const std::string& body, const std::string& system, const std::string& path,
                                       IKtAccountReply** reply);

inline constexpr const char* kAccountApiFolder = "AppModules/KTRX/DirarEdovada/";
inline constexpr const char* kAccountApiLibraryName = "libktAccountApi.so";

}  // namespace ktrx

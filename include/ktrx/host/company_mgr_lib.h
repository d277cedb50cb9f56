// The company-manager library that sits beside the module (libCompanyMgr.so): the
// host's writers of a company's basic and tax-registration information, the tax
// number a company had before its certificate change, and the CA certificate
// check. The module loads it by absolute path from its own folder; these are the
// exported entries and their types.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"

namespace ktrx {

struct INamedValues;

// The CA certificate check of a company.
struct ICACheck : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{0E5C7B19-4A2D-4F83-B6E1-93D2A8C05F4B}");

  // params in ("NeedCANoticeForce=1") and out ("ResultMsgStr" when it fails).
  // 0 the check passed; -1 it ended without a message for the page; any other
  // value it failed.
  virtual int32_t Check(const std::string& nsrsbh, std::string& params) = 0;

 protected:
  ~ICACheck() = default;
};

inline constexpr const char* kCompanyMgrLibraryName = "libCompanyMgr.so";

extern "C" {
// Hand the named texts of a company's basic information (company record field
// names: "QYMC", "FDDBRMC", ...) or of its tax registration ("NSRMC", ...) for the
// company with portal id qyid to the host. 0 on success.
using CallBackToWriteQYJCXXFn = int32_t (*)(const std::string& qyid, INamedValues* list);
using CallBackToWriteQYGSXXFn = int32_t (*)(const std::string& qyid, INamedValues* list);
// The tax number the company had before its certificate change; empty when none.
using GetHZOldNsrsbhFn = std::string (*)(const std::string& nsrsbh);
// A new reference to the CA check in *out; 0 on success.
using CACommonCheckFn = int32_t (*)(ICACheck** out);
}

}  // namespace ktrx

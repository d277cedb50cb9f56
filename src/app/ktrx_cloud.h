// The module's cloud-backup adapter: the one process-wide object through which the
// module reaches the cloud component (its management interface, host service
// "QuillonCloudMgt.svr") and the sub-systems' cloud interfaces. It remembers the
// company, account and sub-system of its last hand-out, and the companies whose
// sub-system interfaces were linked; one mutex guards all of these. No call into
// the cloud component is made while it is held.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "ktrx/com.h"
#include "ktrx/quillon_cloud.h"

namespace ktrx {

// A password in the form the cloud interfaces take: the host's text cipher in
// its deterministic mode under the key setting "CloudPasswordKey" of the cipher
// keys' file (built-in default), as URL-safe text. Empty stays empty.
std::string ConvertCloudPassword(const std::string& password);

class TKtrxCloud {
 public:
  // The management interface; nil when the cloud component is not available.
  ComPtr<IQuillonCloudMgt> Mgt();

  // The cloud interface of one sub-system for one company, signed in with account
  // and password (already converted). 0 on success; -1 with the message as the last
  // error text. An interface the sign-in refused is still handed out (with -1), so
  // that the caller can open the account or ask for its mobile. An empty code is
  // the setting SBSubappCode, an empty account "001".
  int32_t GetSubAppCloudIntf(const std::string& appCode, const std::string& nsrsbh, const std::string& account,
                             const std::string& password, ComPtr<IQuillonCloudInf>& out);
  // GetSubAppCloudIntf with the remembered sub-system and account.
  int32_t Connect(const std::string& nsrsbh, const std::string& password);

  // Account operations on the remembered interface: 0, or -1 with msg.
  int32_t ChangePassword(const std::string& account, const std::string& oldPassword, std::string& msg,
                         const std::string& newPassword);
  int32_t ChangeMobile(const std::string& account, const std::string& mobile, const std::string& code,
                       const std::string& password, std::string& msg);
  int32_t SendCode(std::string& msg);
  int32_t SendCodeToMobile(const std::string& mobile, std::string& msg);

  // The "ResultMsgStr" of a JSON result, a leading "[...]" removed.
  static std::string GetResultMsg(const std::string& json);
  std::string GetLastErrorText();
  std::string CurrentNsrsbh();
  ComPtr<IQuillonCloudInf> CurrentIntf();
  // Whether the cloud backup of a sub-system is switched on (SysCofig/EnableCloud:
  // empty or "1" for all, else a list of codes).
  bool IsCloudEnabled(const std::string& appCode);

  // The linked-company set: true when nsrsbh was not in it and is now.
  bool MarkLinked(const std::string& nsrsbh);
  bool IsLinked(const std::string& nsrsbh);
  void ForgetLinked();

 private:
  int32_t Failed(const std::string& msg);
  int32_t FromResult(const std::string& json, std::string& msg);

  std::mutex mu_;
  std::string nsrsbh_, account_, app_code_, last_error_;
  ComPtr<IQuillonCloudInf> intf_;
  std::set<std::string> linked_;
};

TKtrxCloud& KtrxCloudInstance();

}  // namespace ktrx

// libCompanyMgr.so: the company-manager library beside the module, over the host's
// company store and settings. Settings of host.ini it answers from:
//   [CertificateChange] <nsrsbh> = the tax number before the certificate change
//   [CACheck] <nsrsbh> = "<result>" or "<result>,<message>": the CA check's answer
//             for that company (no entry: the check passes)
#include <cstdlib>
#include <string>

#include "host/company/company_store.h"
#include "host/host.h"
#include "ktrx/host/company_mgr_lib.h"
#include "ktrx/host/list_service.h"
#include "util/param_text.h"
#include "util/strings.h"

#define KTRX_LIB_API extern "C" __attribute__((visibility("default")))

namespace ktrx::host {
namespace {

// The company with portal id qyid, or false.
bool FindByQyid(CompanyStore& store, const std::string& qyid, StoredCompany& out) {
  if (qyid.empty()) return false;
  for (const auto& brief : store.Briefs())
    if (brief[2] == qyid) return store.Get(brief[0], out);
  return false;
}

// Copies the list's values named after fields into the map; other names are not
// fields of that record and are left out.
template <size_t N>
void CopyFields(INamedValues* list, const std::array<FixedField, N>& fields, std::map<std::string, std::string>& to) {
  for (int32_t i = 0; i < list->Count(); ++i) {
    std::string name = list->NameAt(i);
    for (const FixedField& f : fields)
      if (EqualsIgnoreCase(name, f.name)) to[f.name] = list->ValueAt(i);
  }
}

template <size_t N>
int32_t WriteCompany(const std::string& qyid, INamedValues* list, const std::array<FixedField, N>& fields,
                     std::map<std::string, std::string> StoredCompany::*part) {
  try {
    if (!list || !HostEnv::IsOpen()) return -1;
    CompanyStore store(CompanyStore::PathFor(HostEnv::Get().root()));
    StoredCompany c;
    if (!FindByQyid(store, qyid, c)) {
      WriteHostLogLine("ERROR", "CompanyMgr", "企业[" + qyid + "]不存在！");
      return -1;
    }
    CopyFields(list, fields, c.*part);
    store.Put(c);
    return 0;
  } catch (const std::exception& e) {
    WriteHostLogLine("ERROR", "CompanyMgr", e.what());
    return -1;
  }
}

class TCACheck : public Implements<ComObject, ICACheck> {
 public:
  int32_t Check(const std::string& nsrsbh, std::string& params) override {
    try {
      if (!HostEnv::IsOpen()) return Fail(params, -2, "主程序环境未打开！");
      CompanyStore store(CompanyStore::PathFor(HostEnv::Get().root()));
      StoredCompany c;
      if (!store.Get(nsrsbh, c)) return Fail(params, -2, "企业[" + nsrsbh + "]不存在！");
      std::string answer = HostEnv::Get().Setting("CACheck", nsrsbh);
      if (answer.empty()) return 0;
      size_t comma = answer.find(',');
      int32_t rc = static_cast<int32_t>(std::strtol(answer.substr(0, comma).c_str(), nullptr, 10));
      if (rc != 0 && comma != std::string::npos) WriteParamText(params, "ResultMsgStr", answer.substr(comma + 1));
      return rc;
    } catch (const std::exception& e) {
      return Fail(params, -2, e.what());
    }
  }

 private:
  static int32_t Fail(std::string& params, int32_t rc, const std::string& message) {
    WriteParamText(params, "ResultMsgStr", message);
    return rc;
  }
};

}  // namespace
}  // namespace ktrx::host

using namespace ktrx;

KTRX_LIB_API int32_t CallBackToWriteQYJCXX(const std::string& qyid, INamedValues* list) {
  return host::WriteCompany(qyid, list, kCompanyBaseFields, &host::StoredCompany::base);
}

KTRX_LIB_API int32_t CallBackToWriteQYGSXX(const std::string& qyid, INamedValues* list) {
  return host::WriteCompany(qyid, list, kCompanyGSFields, &host::StoredCompany::gs);
}

KTRX_LIB_API std::string GetHZOldNsrsbh(const std::string& nsrsbh) {
  try {
    return host::HostEnv::IsOpen() ? host::HostEnv::Get().Setting("CertificateChange", nsrsbh) : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

KTRX_LIB_API int32_t CACommonCheck(ICACheck** out) {
  if (!out) return -1;
  *out = MakeComAs<ICACheck, host::TCACheck>().Detach();
  return 0;
}

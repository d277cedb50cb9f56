#include "host/company/plat_agency.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "host/company/plat_company_add.h"
#include "host/host.h"

namespace ktrx::host {
namespace {

// Page member -> store name.
constexpr std::pair<const char*, const char*> kAgencyNames[] = {
    {"dllx", "DLLX"}, {"qyid", "QYID"}, {"jgdm", "DLJGDM"}, {"jgmc", "DLJGMC"}, {"ywfzr", "YWFZR"},
    {"dhhm", "DH"},   {"yzbm", "YZBM"}, {"yydz", "DZ"},     {"txmm", "TXMM"}};
constexpr std::pair<const char*, const char*> kBsyNames[] = {
    {"id", "BSY_ID"}, {"name", "BSY_NAME"}, {"mobile", "BSY_MOBILE"}, {"address", "BSY_ADDRESS"}};

enum AgencyError : int32_t { kBadJson = 1, kNoAgency = 2, kMissing = 3, kOtherAgency = 4, kBadCode = 5 };

// A JSON object's members as texts (numbers written out); false when the text
// is no JSON object.
bool MembersOf(const std::string& json, std::map<std::string, std::string>& out) {
  nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_object()) return false;
  for (auto it = j.begin(); it != j.end(); ++it)
    out[it.key()] = it->is_string() ? it->get<std::string>() : it->is_null() ? std::string() : it->dump();
  return true;
}

std::string Member(const std::map<std::string, std::string>& m, const std::string& name) {
  auto it = m.find(name);
  return it == m.end() ? std::string() : it->second;
}

// The agency's values replaced in one transaction.
void Replace(CompanyStore& store, const std::map<std::string, std::string>& all) {
  store.Begin();
  try {
    store.SetAgency(all);
    store.Commit();
  } catch (...) {
    store.Rollback();
    throw;
  }
}

// The agency's communication password is kept sealed under the store's key; a
// value written in the clear by an older store reads as it stands.
constexpr const char* kSealedName = "TXMM";

std::string OpenedAgencyPassword(const std::string& stored) {
  std::string clear;
  return OpenCompanyPassword(stored, clear) ? clear : stored;
}

}  // namespace

bool ReadAgentInfo(CompanyStore& store, std::map<std::string, std::string>& fields) {
  std::map<std::string, std::string> all = store.Agency();
  if (all.empty()) return false;
  for (const auto& [member, stored] : kAgencyNames)
    if (auto it = all.find(stored); it != all.end())
      fields[member] = stored == std::string(kSealedName) ? OpenedAgencyPassword(it->second) : it->second;
  return true;
}

int32_t CheckOPInfo(const std::string& json, std::string& error) {
  std::map<std::string, std::string> m;
  if (!MembersOf(json, m)) {
    error = "代理机构信息不是JSON对象！";
    return kBadJson;
  }
  if (Member(m, "ywfzr").empty() || Member(m, "dhhm").empty()) {
    error = "业务负责人和电话号码不能为空！";
    return kMissing;
  }
  return 0;
}

int32_t WriteAgentInfo(CompanyStore& store, const std::string& json, std::string& error) {
  std::map<std::string, std::string> m;
  if (!MembersOf(json, m)) {
    error = "代理机构信息不是JSON对象！";
    return kBadJson;
  }
  std::map<std::string, std::string> all = store.Agency();
  if (all.empty()) {
    error = "当前系统没有代理机构信息！";
    return kNoAgency;
  }
  if (m.count("qyid") && m["qyid"] != all["QYID"]) {
    error = "企业ID[" + m["qyid"] + "]不是本代理机构！";
    return kOtherAgency;
  }
  for (const auto& [member, stored] : kAgencyNames)
    if (auto it = m.find(member); it != m.end())
      all[stored] = stored == std::string(kSealedName) && !it->second.empty() ? SealCompanyPassword(it->second) : it->second;
  if (all["DLJGMC"].empty()) {
    error = "代理机构名称不能为空！";
    return kMissing;
  }
  Replace(store, all);
  return 0;
}

bool ReadBsyInfo(CompanyStore& store, std::map<std::string, std::string>& fields) {
  std::map<std::string, std::string> all = store.Agency();
  if (!all.count("BSY_NAME")) return false;
  for (const auto& [member, stored] : kBsyNames) fields[member] = all[stored];
  return true;
}

int32_t CheckMobileCode(const std::string& account, const std::string& mobile, const std::string& code,
                        std::string& error) {
  std::string sent = HostEnv::Get().Setting("SmsCode", mobile);
  if (account.empty() || mobile.empty() || sent.empty() || sent != code) {
    error = "手机验证码不正确！";
    return kBadCode;
  }
  return 0;
}

int32_t WriteBsyInfo(CompanyStore& store, const std::map<std::string, std::string>& fields, std::string& error) {
  if (Member(fields, "name").empty()) {
    error = "办税员姓名不能为空！";
    return kMissing;
  }
  std::map<std::string, std::string> all = store.Agency();
  if (all.empty()) {
    error = "当前系统没有代理机构信息！";
    return kNoAgency;
  }
  for (const auto& [member, stored] : kBsyNames) all[stored] = Member(fields, member);
  Replace(store, all);
  return 0;
}

}  // namespace ktrx::host

#include "app/company_online.h"

#include <stdexcept>

#include "datamgr/company_info_manager.h"
#include "datamgr/info_adapters.h"
#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/data_managers.h"
#include "ktrx/host/platform_manager.h"
#include "net/signed_request.h"
#include "util/encoding.h"
#include "util/param_text.h"
#include "util/strings.h"

namespace ktrx {
namespace {

using Json = nlohmann::ordered_json;

// The service's member and its byte limit, in record order.
struct OnlineField {
  const char* member;
  uint8_t limit;
};

constexpr OnlineField kBasicMembers[] = {
    {"sQYID", 20},      {"sQYSBH", 30},     {"sQYDJXH", 30},   {"sSWDJZH", 30},   {"sQYMC", 80},
    {"sFDDBRMC", 60},   {"sCWFZR", 60},     {"sCWFZRLXHM", 50}, {"sCWFZRBGDH", 50}, {"sBSY", 60},
    {"sBSYLXHM", 50},   {"sBSYBGDH", 50},   {"sXZQHDM", 10},   {"sJYDXZQHDM", 10}, {"sZCDZ", 200},
    {"sYYDZ", 200},     {"sYZBM", 6},       {"sEMAIL", 60},    {"sQYDHHM", 60},   {"sQYCZHM", 60},
    {"sHYDM", 20},      {"sHYMC", 60}};
static_assert(std::size(kBasicMembers) == kCompanyBaseFields.size());

constexpr OnlineField kTaxMembers[] = {
    {"sNSRSBH", 30},   {"sNSRBM", 30},     {"sNSRMC", 80},    {"sFDDBRMC", 60},   {"sDHHM", 60},
    {"sYZBM", 6},      {"sZCDZ", 200},     {"sYYDZ", 200},    {"sSSHY", 20},      {"sSSHYMC", 60},
    {"sDJZCLX_DM", 8}, {"sNSRZT", 20},     {"sKKYH", 40},     {"sYHZH", 100},     {"sNSRLX", 20},
    {"sXYDJ", 20},     {"sSSSWJG_DM", 20}, {"sSSSWJG_MC", 80}, {"sSSDLJG", 20},    {"sJKBZ", 1},
    {"sZDH", 20},      {"sSQR", 20},       {"sSMR", 20},      {"sKSSCJYRQ", 20},  {"sKSHLND", 20},
    {"sKJZG", 20},     {"sZJFMC", 50},     {"sZJGSWDJH", 20}, {"sFZR", 20},       {"sJBZH", 50},
    {"sFLZSH", 50},    {"sICCARD", 255},   {"sQYLXDM", 20},   {"sQYLXMC", 50},    {"sGXSJ", 20},
    {"sGXBZ", 2},      {"extendVo", 255}};
static_assert(std::size(kTaxMembers) == kCompanyGSFields.size());

std::string TextOf(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump();
}

template <size_t N, size_t M>
FixedRecord<N> Build(const Json& info, const OnlineField (&members)[M], const std::array<FixedField, M>& fields) {
  Json o = JsonObjectOf(info);
  FixedRecord<N> r;
  for (size_t i = 0; i < M; ++i) {
    auto it = o.find(members[i].member);
    if (it == o.end()) continue;
    // The field's own limit may be below the record's room for it.
    FixedField f = fields[i];
    f.capacity = std::min(f.capacity, members[i].limit);
    WriteFixedField(r.bytes, f, Utf8ToGbk(TextOf(*it)));
  }
  return r;
}

bool Given(const Json& v) { return !JsonObjectOf(v).empty(); }

std::string ResultMessage(const std::string& result, const std::string& fallback) {
  std::string msg = ReadParamText(result, "ResultMsgStr");
  return msg.empty() ? fallback : msg;
}

}  // namespace

Json JsonObjectOf(const Json& value) {
  if (value.is_object()) return value;
  if (value.is_string()) {
    Json parsed = Json::parse(value.get<std::string>(), nullptr, false);
    if (parsed.is_object()) return parsed;
  }
  return Json::object();
}

TPlatCompanyBaseInfo FillBasicInfoRecord(const Json& info) {
  return Build<TPlatCompanyBaseInfo::kSize>(info, kBasicMembers, kCompanyBaseFields);
}

TPlatCompanyGSInfo FillTaxInfoRecord(const Json& info) {
  return Build<TPlatCompanyGSInfo::kSize>(info, kTaxMembers, kCompanyGSFields);
}

void WriteCompanyRecordsToHost(const std::string& nsrsbh, const Json& baseinfo, const Json& gsinfo) {
  ComPtr<IPlatCompanyManager> host = GetPlatCompanyManager();
  if (Given(baseinfo) && host->WriteBasicInfo(FillBasicInfoRecord(baseinfo)) != 0)
    throw std::runtime_error("写入企业基本信息失败。");
  if (Given(gsinfo) && host->WriteTaxInfo(FillTaxInfoRecord(gsinfo)) != 0)
    throw std::runtime_error("写入企业税务登记信息失败。");
  std::string result;
  if (host->CommitCompanyInfo(nsrsbh, result) != 0)
    throw std::runtime_error(ResultMessage(result, "提交企业信息失败。"));
}

ComPtr<IKTRXCompanyInfo> RefreshCompanyFromPlatform(const std::string& nsrsbh) {
  TPlatCompanyBaseInfo record;
  if (GetPlatCompanyManager()->GetCompanyBaseInfo(nsrsbh, record) != 0)
    throw std::runtime_error("未获取到企业[" + nsrsbh + "]的平台信息。");
  Row row = DecodePlatCompanyRecord({reinterpret_cast<const char*>(record.bytes), record.kSize});
  std::string name = Trim(Field(row, "QYMC"));
  row["QYMC"] = name.empty() ? "未知企业" : name;
  row["QYSBH"] = nsrsbh;
  ComPtr<IKTRXCompanyInfoList> list = GetAppContext()->GetCompanyInfoList();
  ComPtr<IKTRXCompanyInfo> company = list->GetByQYSBH(nsrsbh);
  bool added = !company;
  if (added) company = list->NewCompanyInfo();
  if (!company) throw std::runtime_error("无法创建企业信息对象。");
  FillObject(company.get(), row);
  company->SetYXBZ(true);
  ComPtr<ICompanyInfoManager> manager;
  GetDataManager()->GetCompanyInfoManager(manager);
  if (!manager) throw std::runtime_error("未获取到企业信息管理器。");
  if (manager->Update(company.get()) != 0) {
    std::string msg;
    manager->GetErrorInfo()->GetMessage(msg);
    throw std::runtime_error("保存企业信息失败：" + msg);
  }
  if (added) {
    list->Add(company.get());
  } else {
    // The registration details are read again on their next use.
    company->SetOnGetGSInfo(company->GetOnGetGSInfo());
    company->SetOnGetDSInfo(company->GetOnGetDSInfo());
  }
  return company;
}

bool DownloadCompanyBaseInfo(const std::string& nsrsbh, bool refresh, std::string& msg) {
  return RunFrame({.method = "DownloadCompanyBaseInfo"}, [&] {
    msg.clear();
    std::string result;
    if (GetPlatCompanyManager()->DownloadCompanyBaseInfo(nsrsbh, result) != 0) {
      msg = ResultMessage(result, "下载企业基本信息失败。");
      return false;
    }
    if (refresh) RefreshCompanyFromPlatform(nsrsbh);
    return true;
  }, [&](const std::string& text) {
    msg = text;
    return false;
  });
}

bool UpdateCompanyFromOnline(const std::string& nsrsbh, std::string& msg) {
  return RunFrame({.method = "UpdateCompanyFromOnline"}, [&] {
    msg.clear();
    TGetQyxxOnLine lookup;
    lookup.nsrsbh = nsrsbh;
    lookup.xzqhdm = GetPlatformManager()->GetRegionCode();
    if (!lookup.ReqQyxx()) {
      msg = lookup.error.empty() ? "查询企业信息失败。" : lookup.error;
      return false;
    }
    Json data = Json::parse(lookup.data, nullptr, false);
    if (data.is_object()) data = Json::array({data});
    size_t count = data.is_array() ? data.size() : 0;
    if (count != 1) {
      msg = "查询到的企业个数错误.期待值 1， 实际值：" + std::to_string(count);
      return false;
    }
    Json company = JsonObjectOf(data[0]);
    Json base = company.contains("baseinfo") ? JsonObjectOf(company["baseinfo"]) : company;
    Json gs = company.contains("gsinfo") ? JsonObjectOf(company["gsinfo"]) : Json();
    // Another company's record never lands on this one.
    std::string number = base.contains("sQYSBH") ? Trim(TextOf(base["sQYSBH"])) : std::string();
    if (!number.empty() && !EqualsIgnoreCase(number, nsrsbh)) {
      msg = "查询到的企业税号[" + number + "]与[" + nsrsbh + "]不一致。";
      return false;
    }
    base["sQYSBH"] = nsrsbh;
    WriteCompanyRecordsToHost(nsrsbh, base, gs);
    RefreshCompanyFromPlatform(nsrsbh);
    return true;
  }, [&](const std::string& text) {
    msg = text;
    return false;
  });
}

}  // namespace ktrx

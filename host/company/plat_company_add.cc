#include "host/company/plat_company_add.h"

#include <fcntl.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "host/host.h"
#include "util/base64.h"
#include "util/crypto.h"
#include "util/encoding.h"
#include "util/param_text.h"
#include "util/strings.h"
#include "util/text_cipher.h"

namespace ktrx::host {
namespace {

std::string Member(const std::map<std::string, std::string>& m, const std::string& name) {
  auto it = m.find(name);
  return it == m.end() ? std::string() : it->second;
}

// The named texts of a JSON object (numbers written out); empty for no object.
std::map<std::string, std::string> TextsOf(const nlohmann::json& j) {
  std::map<std::string, std::string> out;
  if (!j.is_object()) return out;
  for (auto it = j.begin(); it != j.end(); ++it)
    out[it.key()] = it->is_string() ? it->get<std::string>() : it->is_null() ? std::string() : it->dump();
  return out;
}

int32_t Refuse(std::string& result, const std::string& reason) {
  WriteParamText(result, "ResultMsgStr", reason);
  return -1;
}

// Copies the fields of a record table that values name (case as the table has it).
template <size_t N>
void CopyKnown(const std::map<std::string, std::string>& values, const std::array<FixedField, N>& fields,
               std::map<std::string, std::string>& to) {
  for (const auto& [name, value] : values)
    for (const FixedField& f : fields)
      if (EqualsIgnoreCase(name, f.name) && !value.empty()) to[f.name] = value;
}

template <class F>
auto InTransaction(CompanyStore& store, F f) {
  store.Begin();
  try {
    auto r = f();
    store.Commit();
    return r;
  } catch (...) {
    store.Rollback();
    throw;
  }
}

// The next portal id of a new company: "QY" and ten digits no company has.
std::string NewQyid(CompanyStore& store, const std::string& nsrsbh) {
  std::string digits;
  for (char c : Md5Hex(nsrsbh)) digits += static_cast<char>('0' + (static_cast<unsigned char>(c) % 10));
  std::string id = "QY" + digits.substr(0, 10);
  for (int n = 0;; ++n) {
    bool taken = false;
    for (const auto& b : store.Briefs()) taken = taken || b[2] == id;
    if (!taken) return id;
    id = "QY" + digits.substr(0, 8) + std::to_string(10 + n % 90);
  }
}

}  // namespace

std::string CompanySecretKey() {
  static std::mutex mu;
  std::lock_guard lock(mu);
  std::filesystem::path file = std::filesystem::path(HostEnv::Get().root()) / "PlatData" / "CompanyKey";
  std::ifstream in(file, std::ios::binary);
  std::string key;
  if (in && std::getline(in, key) && !key.empty()) return key;
  std::filesystem::create_directories(file.parent_path());
  key = Base64Encode(RandomBytes(32));
  std::string tmp = file.string() + ".new";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("无法写入企业密码密钥文件：" + tmp);
  std::string line = key + "\n";
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // link() keeps a key another writer made first.
  if (!ok || (::link(tmp.c_str(), file.c_str()) != 0 && errno != EEXIST)) {
    ::unlink(tmp.c_str());
    throw std::runtime_error("无法写入企业密码密钥文件：" + file.string());
  }
  ::unlink(tmp.c_str());
  std::ifstream again(file, std::ios::binary);
  std::getline(again, key);
  return key;
}

std::string SealCompanyPassword(const std::string& password) { return TCrypt(CompanySecretKey()).Encrypt(password); }

bool OpenCompanyPassword(const std::string& sealed, std::string& password) {
  return TCrypt(CompanySecretKey()).Decrypt(sealed, password);
}

int32_t ReadCompanyPassword(CompanyStore& store, const std::string& nsrsbh, std::string& password) {
  password.clear();
  StoredCompany c;
  if (!store.Get(nsrsbh, c)) return -1;
  std::string sealed = store.Secret(nsrsbh);
  if (sealed.empty()) return 0;
  if (!OpenCompanyPassword(sealed, password)) {
    WriteHostLogLine("ERROR", "PlatCompanyManager", "企业[" + nsrsbh + "]的通行密码无法解密。");
    return -1;
  }
  return 0;
}

int32_t StoreCompanyPassword(CompanyStore& store, const std::string& nsrsbh, const std::string& password) {
  StoredCompany c;
  if (!store.Get(nsrsbh, c)) return -1;
  store.SetSecret(nsrsbh, SealCompanyPassword(password));
  return 0;
}

bool IsOwnAgency(CompanyStore& store, const std::string& agencyA, const std::string& agencyB) {
  std::string agency = store.Agency()["DLJGID"];
  return !agency.empty() && (agencyA == agency || agencyB == agency);
}

int32_t ModifyStoredCompany(CompanyStore& store, const std::string& qyid, const std::string& agencyA,
                            const std::string& agencyB, const std::string& nsrsbh, const std::string& qymc,
                            const std::string& password, std::string& swjgdm) {
  StoredCompany c;
  if (qyid.empty() || !store.Get(nsrsbh, c) || c.base["QYID"] != qyid || !IsOwnAgency(store, agencyA, agencyB))
    return -1;
  return InTransaction(store, [&] {
    if (!Trim(qymc).empty()) c.base["QYMC"] = Trim(qymc);
    if (!swjgdm.empty()) c.gs["SSSWJG_DM"] = swjgdm;
    swjgdm = c.gs["SSSWJG_DM"];
    store.Put(c);
    if (!password.empty()) store.SetSecret(nsrsbh, SealCompanyPassword(password));
    return 0;
  });
}

int32_t CheckRegistration(CompanyStore&, const std::string& nsrsbh, const std::string& params, std::string& result) {
  result.clear();
  if (!IsValidTaxNumber(nsrsbh)) return Refuse(result, "税号[" + nsrsbh + "]不合法。");
  if (!nlohmann::json::parse(params, nullptr, false).is_object()) return Refuse(result, "注册参数不是JSON对象。");
  std::string refused = HostEnv::Get().Setting("RegisterCompany", nsrsbh);
  if (!refused.empty()) return Refuse(result, refused);
  return 0;
}

int32_t AddStoredCompany(CompanyStore& store, const std::string& nsrsbh, const std::string& password,
                         const std::string& qymc, const std::string& agencyA, const std::string& agencyB,
                         const std::string& params, bool& created) {
  created = false;
  std::string forced = HostEnv::Get().Setting("AddCompany", nsrsbh);
  if (!forced.empty()) {
    int32_t code = static_cast<int32_t>(std::strtol(forced.c_str(), nullptr, 10));
    if (code != 0) return code;
  }
  nlohmann::json p = nlohmann::json::parse(params, nullptr, false);
  if (!IsValidTaxNumber(nsrsbh) || password.empty() || Trim(qymc).empty() || !p.is_object() ||
      !IsOwnAgency(store, agencyA, agencyB))
    return -3;
  std::map<std::string, std::string> values = TextsOf(p);
  try {
    return InTransaction(store, [&] {
      StoredCompany c;
      bool known = store.Get(nsrsbh, c);
      c.nsrsbh = nsrsbh;
      if (!known) {
        c.base["QYID"] = NewQyid(store, nsrsbh);
        std::string app = HostEnv::Get().CurrentSubApp();
        if (!app.empty()) c.subApps.push_back(app);
      }
      c.base["QYMC"] = Trim(qymc);
      for (const auto& [member, field] : {std::pair{"XZQHDM", "XZQHDM"}, std::pair{"hydm", "HYDM"}})
        if (!Member(values, member).empty()) c.base[field] = Member(values, member);
      if (!Member(values, "SWJGDM").empty()) c.gs["SSSWJG_DM"] = Member(values, "SWJGDM");
      c.gs["NSRSBH"] = nsrsbh;
      if (c.gs["NSRMC"].empty()) c.gs["NSRMC"] = Trim(qymc);
      store.Put(c);
      store.SetSecret(nsrsbh, SealCompanyPassword(password));
      if (!known) store.SetPending(nsrsbh, true);
      created = !known;
      return 0;
    });
  } catch (const std::exception& e) {
    WriteHostLogLine("ERROR", "PlatCompanyManager", e.what());
    return -6;
  }
}

int32_t CommitStoredRecords(CompanyStore& store, const std::string& nsrsbh,
                            const std::map<std::string, std::string>& base,
                            const std::map<std::string, std::string>& gs, std::string& result) {
  result.clear();
  StoredCompany c;
  if (!store.Get(nsrsbh, c)) return Refuse(result, "企业[" + nsrsbh + "]不存在！");
  return InTransaction(store, [&] {
    for (const auto& [k, v] : base)
      if (!v.empty() && k != "QYSBH" && k != "QYID") c.base[k] = v;
    for (const auto& [k, v] : gs)
      if (!v.empty()) c.gs[k] = v;
    store.Put(c);
    return 0;
  });
}

int32_t FetchOnlineBaseInfo(const std::string& nsrsbh, std::map<std::string, std::string>& base,
                            std::map<std::string, std::string>& gs, std::string& result) {
  result.clear();
  if (!IsValidTaxNumber(nsrsbh)) return Refuse(result, "税号[" + nsrsbh + "]不合法。");
  std::string url = Trim(HostEnv::Get().Setting("OnlineCompanyInfo", "Url"));
  if (url.empty()) return Refuse(result, "未配置企业基本信息服务地址。");
  size_t scheme = url.find("://");
  size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  std::string origin = slash == std::string::npos ? url : url.substr(0, slash);
  std::string path = slash == std::string::npos ? "/" : url.substr(slash);
  std::string region = HostEnv::Get().Setting("Host", "RegionCode", "330100");
  std::string query = std::string(path.find('?') == std::string::npos ? "?" : "&") + "nsrsbh=" + nsrsbh +
                      "&xzqhdm=" + region;
  httplib::Client client(origin);
  client.set_connection_timeout(10);
  client.set_read_timeout(30);
  httplib::Result reply = client.Get(path + query);
  if (!reply) return Refuse(result, "下载企业基本信息失败：" + httplib::to_string(reply.error()));
  if (reply->status != 200)
    return Refuse(result, "下载企业基本信息失败：Http StatusCode=" + std::to_string(reply->status));
  nlohmann::json j = nlohmann::json::parse(reply->body, nullptr, false);
  if (!j.is_object()) return Refuse(result, "下载企业基本信息失败：应答不是JSON对象。");
  std::string code = j.contains("code") ? (j["code"].is_string() ? j["code"].get<std::string>() : j["code"].dump())
                                        : std::string("0");
  if (code != "0") {
    std::string msg = j.contains("message") && j["message"].is_string() ? j["message"].get<std::string>() : "";
    return Refuse(result, msg.empty() ? "下载企业基本信息失败。" : msg);
  }
  CopyKnown(TextsOf(j.value("baseinfo", nlohmann::json::object())), kCompanyBaseFields, base);
  CopyKnown(TextsOf(j.value("gsinfo", nlohmann::json::object())), kCompanyGSFields, gs);
  std::string number = Member(base, "QYSBH");
  if (!number.empty() && !EqualsIgnoreCase(number, nsrsbh))
    return Refuse(result, "下载的企业基本信息属于税号[" + number + "]，不是[" + nsrsbh + "]。");
  return 0;
}

}  // namespace ktrx::host

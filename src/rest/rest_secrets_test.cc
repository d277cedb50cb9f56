// Secrets end to end: every service that takes a password or receives a ticket
// or token is driven through ktrx-host serve with values known to the test; then
// no file of the agency root (logs, settings, databases and their journals), no
// HTTP log and no reply holds any of them in the clear, nor in the forms a
// careless store would use instead (UTF-16, Base64, hexadecimal).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/rest/bridge.h"
#include "host/testing/mock_bureau.h"
#include "rest/rest_e2e_fixture.h"
#include "util/base64.h"
#include "util/encoding.h"

namespace ktrx::testing {
namespace {
namespace fs = std::filesystem;

constexpr const char* kCompanyPath = "/velmora.ktrx/taxCompanyInfo.svr";
constexpr const char* kCloudPath = "/velmora.ktrx/CloudService.svr";
constexpr const char* kNewCompany = "91330100MA2SEC0001";

std::string Hex(const std::string& s, const char* digits) {
  std::string out;
  for (unsigned char c : s) out += std::string{digits[c >> 4], digits[c & 15]};
  return out;
}

// The forms of a secret that count as "in the clear".
std::vector<std::string> Forms(const std::string& secret) {
  std::u16string wide = Utf8ToUtf16(secret);
  return {secret, std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2), Base64Encode(secret),
          Hex(secret, "0123456789abcdef"), Hex(secret, "0123456789ABCDEF")};
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class SecretsE2E : public RestE2E {
 protected:
  SecretsE2E() : RestE2E(2) {
    char tmpl[] = "/tmp/ktrx-secrets-store-XXXXXX";
    store_ = mkdtemp(tmpl);
    SetHost("Cloud", "Store", store_);
  }
  ~SecretsE2E() override {
    Stop();
    std::error_code ec;
    fs::remove_all(store_, ec);
  }
  Json Send(const std::string& verb, const std::string& path, const Json& body) {
    int status = 0;
    Json r = Call(verb, path, body, &status);
    replies_ += r.dump() + "\n";
    return r;
  }
  // Where a secret was found: the file (or "reply") and the form.
  std::vector<std::string> Leaks(const std::vector<std::string>& secrets) {
    std::vector<std::pair<std::string, std::string>> places = {{"replies", replies_}};
    for (const auto& e : fs::recursive_directory_iterator(root_.path()))
      if (e.is_regular_file() && e.path().filename() != host::kTokenFileName)
        places.emplace_back(e.path().string(), ReadAll(e.path()));
    for (const auto& e : fs::directory_iterator(fs::path(HostPath()).parent_path()))
      if (e.path().filename().string().find("_http_") != std::string::npos)
        places.emplace_back(e.path().string(), ReadAll(e.path()));
    std::vector<std::string> found;
    for (const std::string& s : secrets)
      for (const std::string& form : Forms(s))
        for (const auto& [where, text] : places)
          if (text.find(form) != std::string::npos) found.push_back(s + " in " + where);
    return found;
  }

  std::string store_;
  std::string replies_;
};

TEST_F(SecretsE2E, NoPasswordTicketOrTokenIsKeptLoggedOrAnsweredInTheClear) {
  MockBureau bureau;
  bureau.password = "Bureau-Pw-4471x";
  bureau.ticket = "TGC-Secret-93a1c";
  SetSysConfig("WEBHOST", "WSBSDT_Url", bureau.server.BaseUrl() + "/");
  Start();
  const DemoCompany& a = companies_[0];

  // The real-name account's password, checked by signing on (the bureau's ticket comes back).
  Json r = Send("POST", "/velmora.ktrx/TaxRealNameLogin.svr",
                {{"sh", bureau.nsrsbh}, {"zh", bureau.account}, {"mm", bureau.password}});
  EXPECT_EQ(r["status"], 200) << r.dump();

  // A company added with its password, which is then changed.
  r = Send("POST", kCompanyPath,
           {{"type", "add"},
            {"addone", "AddOne"},
            {"addtype", "Append"},
            {"data", Json{{"sh", kNewCompany}, {"txmm", "Add-Pw-7720q"}, {"qymc", "密钥测试有限公司"}, {"qylx", "YB"}}.dump()}});
  EXPECT_EQ(r["status"], 200) << r.dump();
  r = Send("PATCH", WithQuery(kCompanyPath, {{"type", "QyInfo"}}),
           {{"sh", kNewCompany}, {"lxr", "联系人"}, {"smr", "声明人"}, {"sqr", "授权人"}, {"sj", "13800000001"},
            {"qymc", "密钥测试有限公司"}, {"pass0", "Add-Pw-7720q"}, {"pass1", "Changed-Pw-5530z"}});
  EXPECT_EQ(r["status"], 200) << r.dump();

  // The cloud account's password: opened and remembered, checked, validated.
  r = Send("POST", kCloudPath,
           {{"type", "OPENCLOUD"}, {"nsrsbh", a.nsrsbh}, {"account", "acc1"}, {"password", "Cloud-Pw-6612k"},
            {"mobile", "13800000001"}, {"rememberpwd", "1"}});
  EXPECT_EQ(r["status"], 200) << r.dump();
  Send("POST", kCloudPath, {{"type", "JUDGEPASSWORD"}, {"nsrsbh", a.nsrsbh}, {"account", "acc1"}, {"mm", "Cloud-Pw-6612k"}});
  Send("POST", kCloudPath,
       {{"type", "VALIDATEPASSWORD"}, {"nsrsbh", a.nsrsbh}, {"account", "acc1"}, {"mm", "Cloud-Pw-6612k"}, {"jzmm", "1"}});
  Send("POST", kCloudPath, {{"type", "JUDGEPASSWORD"}, {"nsrsbh", a.nsrsbh}, {"account", "acc1"}, {"mm", "Wrong-Pw-1183m"}});

  std::string token = host_->token();
  ASSERT_FALSE(token.empty());
  Stop();  // everything written and flushed
  EXPECT_EQ(Leaks({bureau.password, bureau.ticket, "Add-Pw-7720q", "Changed-Pw-5530z", "Cloud-Pw-6612k",
                   "Wrong-Pw-1183m", token}),
            std::vector<std::string>{});
  // The search itself finds what is stored in the clear: the new company's name.
  EXPECT_FALSE(Leaks({"密钥测试有限公司"}).empty());
}

}  // namespace
}  // namespace ktrx::testing

// GetSbztInfo.svr through ktrx-host serve, as a page calls it, against a bureau on
// 127.0.0.1: the batch with its progress on the event stream before the reply,
// one company, and the tax-copy refresh.
#include <gtest/gtest.h>

#include <set>

#include "frame/cipher_keys.h"
#include "host/testing/declaration_bureau.h"
#include "host/testing/event_stream.h"
#include "rest/rest_e2e_fixture.h"

namespace ktrx::testing {
namespace {

class GetSbztInfoE2E : public RestE2E {
 protected:
  GetSbztInfoE2E() : RestE2E(5) {}
  void SetUp() override {
    SetSysConfig("WEBHOST", "WSBSDT_Url", bureau_.server.BaseUrl() + "/");
    // The last company's account has no password.
    for (size_t i = 0; i < companies_.size(); ++i) {
      const std::string& sh = companies_[i].nsrsbh;
      std::string mm = i + 1 == companies_.size() ? "" : EncryptText(DeclarationBureau::PasswordOf(sh));
      Sql("insert into QY_SMRZXX(nsrsbh, zh, mm) values('" + sh + "', 'zh-" + sh + "', '" + mm + "')");
    }
  }
  std::string Period() {
    std::string p = LastMonth();
    int y = std::stoi(p.substr(0, 4)), m = std::stoi(p.substr(4, 2)) - 1;
    if (m == 0) --y, m = 12;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d", y, m);
    return buf;
  }

  DeclarationBureau bureau_;
};

TEST_F(GetSbztInfoE2E, ABatchShowsEachCompanysProgressBeforeItsReply) {
  const std::string sh = companies_[0].nsrsbh;
  bureau_.SetStates(sh, Json{{"success", "true"},
                             {"message", ""},
                             {"value", Json::array({{{"sbzlDm", "10101"}, {"sbztDm", "0"}, {"sbztms", "申报成功"},
                                                     {"sbrq", "2024-01-10"}}})}}
                            .dump());
  Start();
  // handle names a window of the page: it is not where progress goes.
  EventStream stream(*host_, "/velmora.ktrx/GetSbztInfo.svr?handle=123456&sbssq=" + Period());
  std::vector<EventStream::Frame> frames;
  for (size_t i = 0;; ++i) {
    EventStream::Frame f = stream.At(i);
    if (f.event.empty()) break;
    frames.push_back(f);
    if (f.event == "reply") break;
  }
  auto [status, type] = stream.End();
  EXPECT_EQ(status, 200);
  ASSERT_EQ(frames.size(), companies_.size() + 1);
  std::set<std::string> seen;
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    EXPECT_EQ(frames[i].event, "progress");
    const Json& v = frames[i].data["value"];
    EXPECT_EQ(v["done"], static_cast<int>(i + 1));
    EXPECT_EQ(v["total"], static_cast<int>(companies_.size()));
    seen.insert(v["sh"].get<std::string>());
  }
  EXPECT_EQ(seen.size(), companies_.size());
  const Json& reply = frames.back().data;
  EXPECT_EQ(reply["status"], 200);
  EXPECT_EQ(reply["message"], "通信成功。");
  ASSERT_EQ(reply["data"]["details"].size(), companies_.size());
  for (const Json& r : reply["data"]["details"]) {
    bool last = r["sh"] == companies_.back().nsrsbh;
    EXPECT_EQ(r["sfcg"], last ? "失败" : "成功") << r.dump();
    EXPECT_EQ(r["error"], last ? companies_.back().nsrsbh + ":账户或密码为空。" : "") << r.dump();
  }
  Stop();
  EXPECT_EQ(SqlValue("select sbzt || '/' || sbztmc from QY_SBZTWT where nsrsbh='" + sh + "' and sbzldm='10101'"),
            "3/申报成功");
}

TEST_F(GetSbztInfoE2E, OneCompanyAndItsAnswers) {
  Start();
  struct Case {
    std::string query;
    int status;
    std::string message;
  } cases[] = {
      {"sh=" + companies_[0].nsrsbh + "&sbssq=" + Period(), 200, "通信成功。"},
      {"sh=" + companies_.back().nsrsbh, 500, "实名账户或者密码为空。"},
      {"sh=91000000000000000X", 500, "企业没有实名认证信息。"},
  };
  for (const Case& c : cases) {
    int status = 0;
    Json r = Call("GET", "/velmora.ktrx/GetSbztInfo.svr?" + c.query, nullptr, &status);
    EXPECT_EQ(status, c.status) << c.query;
    EXPECT_EQ(r["message"], c.message) << c.query;
  }
  EXPECT_EQ(bureau_.server.Received("/sbzx-web/api/sb/jgcx/sbqkcx").size(), 1u);
  int status = 0;
  Call("POST", "/velmora.ktrx/GetSbztInfo.svr", Json::object(), &status);
  EXPECT_EQ(status, 403);
}

TEST_F(GetSbztInfoE2E, PutChecksAndSavesTheTaxCopyStateOfTheCurrentPeriod) {
  const std::string sh = companies_[1].nsrsbh;
  Sql("update qy_xxb set NSRTYPE='YB' where nsrsbh='" + sh + "'");
  bureau_.SetCopied(sh);
  Start();
  int status = 0;
  Json r = Call("PUT", "/velmora.ktrx/GetSbztInfo.svr", Json{{"nsrsbh", sh}}, &status);
  EXPECT_EQ(status, 200) << r.dump();
  EXPECT_EQ(r["message"], "更新抄税成功。");
  EXPECT_EQ(bureau_.server.Received("/sbzx-web/api/base/ybnsrCbjy").size(), 1u);
  // Copied already: answered without asking the bureau again.
  r = Call("PUT", "/velmora.ktrx/GetSbztInfo.svr", Json{{"nsrsbh", sh}}, &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(bureau_.server.Received("/sbzx-web/api/base/ybnsrCbjy").size(), 1u);
  Stop();
  EXPECT_EQ(SqlValue("select cbszt || '/' || cbsztmc from qy_cbqkb where nsrsbh='" + sh + "'"), "Y/已抄报");
}

}  // namespace
}  // namespace ktrx::testing

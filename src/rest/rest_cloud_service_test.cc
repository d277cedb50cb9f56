// CloudService.svr end to end: a started ktrx-host on a temporary agency root with
// its cloud store in a temporary folder of its own, called as a page calls it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <string>

#include "host/testing/event_stream.h"
#include "rest/rest_e2e_fixture.h"

namespace ktrx::testing {
namespace {

namespace fs = std::filesystem;
constexpr const char* kPath = "/velmora.ktrx/CloudService.svr";

// Every row of a table of a database file, one line per row, in key order.
std::string Dump(const std::string& file, const std::string& table) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, ("select * from " + table + " order by 1, 2, 3").c_str(), -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* v = sqlite3_column_text(st, i);
        out += std::string(v ? reinterpret_cast<const char*>(v) : "<null>") + "|";
      }
      out += "\n";
    }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}


class CloudServiceE2E : public RestE2E {
 protected:
  CloudServiceE2E() {
    char tmpl[] = "/tmp/ktrx-cloud-store-XXXXXX";
    store_ = mkdtemp(tmpl);
    SetHost("Cloud", "Store", store_);
  }
  ~CloudServiceE2E() override {
    Stop();
    std::error_code ec;
    fs::remove_all(store_, ec);
  }

  Json Post(const Json& body, int* status = nullptr) { return Call("POST", kPath, body, status); }
  Json Get(const Json& query, int* status = nullptr) { return Call("GET", WithQuery(kPath, query), Json(), status); }

  std::string Db(const std::string& nsrsbh, const std::string& code = "56") const {
    static const std::map<std::string, std::string> files = {{"56", "data"}, {"67", "taxdb"}, {"99", "sdsdata"}};
    return root_.root() + "Users/admin/" + code + "/Data/" + files.at(code) + "_" + nsrsbh + ".db";
  }
  // The company's declaration periods in the sub-system, ascending.
  std::vector<std::string> Periods(const std::string& nsrsbh) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    sqlite3_open(Db(nsrsbh).c_str(), &db);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select distinct sbssq from sb_sbxx order by 1", -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) out.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }

  // Opens the company's cloud backup with a new account.
  void Open(const DemoCompany& c, const std::string& account, const std::string& password, bool remember = true) {
    Json r = Post({{"type", "OPENCLOUD"}, {"nsrsbh", c.nsrsbh}, {"account", account}, {"password", password},
                   {"mobile", "13800000001"}, {"rememberpwd", remember ? "1" : "0"}});
    ASSERT_EQ(r["status"], 200) << r.dump();
  }

  static int CountEvents(const Json& reply, const std::string& type) {
    int n = 0;
    for (const Json& e : reply["events"])
      if (e.dump().find("\"type\":\"" + type + "\"") != std::string::npos) ++n;
    return n;
  }

  // Runs body over the event stream, answering each question with answer(value)
  // (processbar messages get an empty answer); the reply's JSON.
  Json Streamed(const Json& body, const std::function<Json(const Json&)>& answer) {
    EventStream stream(*host_, "POST", kPath, body.dump());
    for (size_t i = 0;; ++i) {
      EventStream::Frame f = stream.At(i);
      if (f.event.empty() || f.event == "reply") return f.data;
      if (f.event != "ask") continue;
      Json value = f.data["value"];
      Json a = {{"request", f.data["request"]},
                {"question", f.data["question"]},
                {"answer", value["type"] == "processbar" ? Json::object() : answer(value)}};
      httplib::Client cl = host_->Client();
      auto res = cl.Post(host::kAnswerPath, host_->Auth(), a.dump(), "application/json");
      EXPECT_TRUE(res);
    }
  }
  std::string SmsCode(const std::string& mobile) const {
    return IniFile::Load(store_ + "/SmsCodes.ini").Read("Codes", mobile);
  }

  std::string store_;
};

TEST_F(CloudServiceE2E, DispatchRulesAndTexts) {
  Start();
  std::string sh = companies_[0].nsrsbh;
  struct Case {
    std::string verb;
    Json params;
    int status;
    std::string message;
  } cases[] = {
      {"GET", {{"type", "homepagelist"}}, 500, "homepagelist类型不支持。"},
      {"GET", {{"type", "nothing"}}, 500, "nothing类型不支持。"},
      {"POST", {{"type", ""}}, 500, "无效的请求！"},
      {"POST", {{"type", "NoSuchType"}}, 500, "无效的请求！"},
      // Mixed case reaches the opening handler, which checks the mobile first.
      {"POST", {{"type", "openCloud"}, {"nsrsbh", sh}, {"account", "a1"}, {"password", "p"}}, 400, "手机号不能为空"},
      {"POST", {{"type", "MANUALBACKUP"}, {"nsrsbh", sh}, {"months", ""}}, 500, "未指定备份月份"},
      {"POST", {{"type", "manualbackup"}, {"nsrsbh", sh}, {"months", ",,"}}, 500, "未指定备份月份"},
      {"POST", {{"type", "RESTORE"}, {"nsrsbh", sh}, {"months", ","}}, 500, "未指定备份月份"},
      {"POST", {{"type", "QUERYRESTOREMONTHS"}, {"nsrsbh", sh}, {"months", ",,"}}, 500, "未指定月份"},
      {"POST", {{"type", "BACKUPDETAIL"}, {"nsrsbh", sh}, {"year", ""}}, 400, "年度不能为空。"},
      {"POST", {{"type", "FIRSTCLOUDBACKUP"}, {"sh", sh}}, 500, "起始月份不能为空"},
      {"POST", {{"type", "JUDGEPASSWORD"}, {"nsrsbh", sh}, {"account", "nobody"}, {"mm", "x"}}, 400, "未注册"},
  };
  for (const Case& c : cases) {
    int status = 0;
    Json reply = c.verb == "GET" ? Get(c.params, &status) : Post(c.params, &status);
    EXPECT_EQ(status, c.status) << c.params.dump() << reply.dump();
    EXPECT_EQ(reply["message"], c.message) << c.params.dump();
  }
  // GET's last type compares without regard to case.
  // (the company has no cloud account yet).
  Json r = Get({{"type", "changecompanycloudoption"}, {"sh", sh}, {"opt", "before"}});
  EXPECT_EQ(r["status"], 500) << r.dump();
  EXPECT_EQ(r["message"], "未注册");
}

TEST_F(CloudServiceE2E, OpeningStatePasswordsAndLists) {
  Start();
  const DemoCompany& a = companies_[0];
  const DemoCompany& b = companies_[1];
  Json r = Post({{"type", "GETQYCLOUDSTATE"}, {"nsrsbh", a.nsrsbh}, {"account", "acc"}, {"password", "pw"}});
  EXPECT_EQ(r["status"], 200) << r.dump();
  EXPECT_EQ(r["data"]["state"], "0");
  EXPECT_FALSE(r["data"].contains("sj"));

  r = Post({{"type", "OPENCLOUD"}, {"nsrsbh", a.nsrsbh}, {"account", "acc"}, {"password", "secret1"},
            {"mobile", "13800000001"}, {"rememberpwd", "1"}});
  ASSERT_EQ(r["status"], 200) << r.dump();
  EXPECT_EQ(r["data"]["firstopen"], "1");
  EXPECT_EQ(SqlValue("select YXBZ from QY_CLOUD where NSRSBH='" + a.nsrsbh + "'"), "1");
  std::string stored = SqlValue("select MM from QY_CLOUD where NSRSBH='" + a.nsrsbh + "'");
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(stored.find("secret1"), std::string::npos);  // enciphered at rest
  EXPECT_FALSE(fs::exists(root_.path() / "Cloud"));  // the store is outside the root
  EXPECT_TRUE(fs::exists(fs::path(store_) / a.nsrsbh / "acc" / "account.ini"));

  // Opening again with a wrong password keeps no password and offers no first open.
  r = Post({{"type", "OPENCLOUD"}, {"nsrsbh", a.nsrsbh}, {"account", "acc"}, {"password", "wrong"},
            {"mobile", "13900000000"}, {"rememberpwd", "1"}});
  ASSERT_EQ(r["status"], 200) << r.dump();
  EXPECT_EQ(r["data"]["firstopen"], "0");
  EXPECT_EQ(SqlValue("select MM||'/'||JZMM||'/'||SJ from QY_CLOUD where NSRSBH='" + a.nsrsbh + "'"),
            "/0/13800000001");

  struct Case {
    Json params;
    int status;
    std::string message;
  } cases[] = {
      {{{"type", "JUDGEPASSWORD"}, {"nsrsbh", a.nsrsbh}, {"account", "acc"}, {"mm", "wrong"}}, 400, "密码错误"},
      {{{"type", "JUDGEPASSWORD"}, {"nsrsbh", a.nsrsbh}, {"account", "other"}, {"mm", "secret1"}}, 400, "未注册"},
      {{{"type", "JUDGEPASSWORD"}, {"nsrsbh", a.nsrsbh}, {"account", "acc"}, {"mm", "secret1"}}, 200, "处理成功！"},
      // Validation without remembering stores nothing.
      {{{"type", "VALIDATEPASSWORD"}, {"nsrsbh", a.nsrsbh}, {"account", "acc"}, {"mm", "secret1"}, {"jzmm", "0"}},
       200,
       "处理成功！"},
      // A password the cloud refuses is not remembered.
      {{{"type", "MODIFYJZMM"}, {"qysh", a.nsrsbh}, {"account", "acc"}, {"mm", "bad"}, {"jzmm", "1"}}, 500,
       "密码更新失败：密码错误"},
  };
  for (const Case& c : cases) {
    int status = 0;
    Json reply = Post(c.params, &status);
    EXPECT_EQ(status, c.status) << c.params.dump() << reply.dump();
    EXPECT_EQ(reply["message"], c.message) << c.params.dump();
  }
  EXPECT_EQ(SqlValue("select MM||'/'||JZMM from QY_CLOUD where NSRSBH='" + a.nsrsbh + "'"), "/0");
  r = Post({{"type", "VALIDATEPASSWORD"}, {"nsrsbh", a.nsrsbh}, {"account", "acc"}, {"mm", "secret1"}, {"jzmm", "1"}});
  EXPECT_EQ(r["status"], 200);
  EXPECT_EQ(SqlValue("select JZMM from QY_CLOUD where NSRSBH='" + a.nsrsbh + "'"), "1");

  r = Post({{"type", "GETQYCLOUDSTATE"}, {"nsrsbh", a.nsrsbh}, {"account", "acc"}, {"password", "secret1"}});
  EXPECT_EQ(r["data"]["state"], "2");
  EXPECT_EQ(r["data"]["sj"], "13800000001");
  r = Post({{"type", "GETQYCLOUDSTATE"}, {"nsrsbh", a.nsrsbh}, {"account", "acc"}, {"password", "nope"}});
  EXPECT_EQ(r["data"]["state"], "1");

  // b opened, then closed.
  Open(b, "accb", "pwb");
  r = Post({{"type", "CLOSEYBF"}, {"nsrsbh", b.nsrsbh}, {"account", "accb"}, {"mm", "pwb"}, {"jzmm", ""}});
  EXPECT_EQ(r["message"], "处理成功！") << r.dump();

  Json list = Get({{"type", "HomepageList"}, {"ktzt", "all"}});
  ASSERT_EQ(list["status"], 200) << list.dump();
  ASSERT_EQ(list["data"]["details"].size(), companies_.size());
  EXPECT_EQ(list.dump().find("secret1"), std::string::npos);
  for (const Json& item : list["data"]["details"]) {
    EXPECT_FALSE(item.contains("mm")) << item.dump();
    if (item["sh"] == a.nsrsbh) {
      EXPECT_EQ(item["yxbz"], "1");
      EXPECT_EQ(item["hasmm"], "1");
      EXPECT_EQ(item["cz"], "备份 恢复 设置");
    } else if (item["sh"] == b.nsrsbh) {
      EXPECT_EQ(item["yxbzmc"], "已关闭");
      EXPECT_EQ(item["sj"], "");
    } else {
      EXPECT_EQ(item["yxbz"], "0");
      EXPECT_EQ(item["yxbzmc"], "未开通");
    }
  }
  Json closed = Get({{"type", "HomepageList"}, {"ktzt", "2"}});
  ASSERT_EQ(closed["data"]["details"].size(), 1u);
  EXPECT_EQ(closed["data"]["details"][0]["sh"], b.nsrsbh);
}

TEST_F(CloudServiceE2E, BackupChangeRestoreGivesTheBackedUpRows) {
  Start();
  const DemoCompany& c = companies_[0];
  Open(c, "acc", "pw1");
  std::vector<std::string> periods = Periods(c.nsrsbh);
  ASSERT_FALSE(periods.empty());
  std::string before = Dump(Db(c.nsrsbh), "sb_sbxx") + Dump(Db(c.nsrsbh), "sb_bbxx");

  Json r = Post({{"type", "NORMALBACKUP"}, {"sh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw1"}});
  ASSERT_EQ(r["status"], 200) << r.dump();
  EXPECT_EQ(r["message"], "处理成功！");
  EXPECT_GT(CountEvents(r, "processbar"), 0) << r.dump();
  EXPECT_NE(r.dump().find("正在备份["), std::string::npos);
  EXPECT_FALSE(SqlValue("select BACKUPTIME from QY_CLOUD where NSRSBH='" + c.nsrsbh + "'").empty());
  EXPECT_EQ(SqlValue("select BACKUPSSQ from QY_CLOUD where NSRSBH='" + c.nsrsbh + "'"), periods.back());
  // LinkSubSystemCloudIntfs linked this company once; a second backup links no more.
  size_t links = LogCount("子系统云接口关联");
  r = Post({{"type", "NORMALBACKUP"}, {"sh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw1"}});
  EXPECT_EQ(r["status"], 200);
  EXPECT_EQ(LogCount("子系统云接口关联"), links);

  // The cloud lists what it holds.
  r = Post({{"type", "QUERYRESTOREMONTHS"}, {"nsrsbh", c.nsrsbh}, {"account", "acc"}, {"password", "pw1"},
            {"months", periods.front() + ",190001"}});
  ASSERT_EQ(r["status"], 200) << r.dump();
  EXPECT_EQ(r["data"]["details"], Json::array({periods.front()}));
  r = Post({{"type", "BACKUPDETAIL"}, {"nsrsbh", c.nsrsbh}, {"account", "acc"}, {"password", "pw1"},
            {"year", periods.back().substr(0, 4)}});
  ASSERT_EQ(r["status"], 200) << r.dump();
  ASSERT_EQ(r["data"]["details"].size(), 13u);
  for (const Json& item : r["data"]["details"]) {
    bool held = std::find(periods.begin(), periods.end(), item["ssq"]) != periods.end();
    EXPECT_EQ(item["bfsj"] != "", held) << item.dump();
    EXPECT_EQ(item["ydgx"], "0") << item.dump();
  }

  // The data changes here, then the backed-up months come back.
  SqlIn(Db(c.nsrsbh), "update sb_sbxx set se=-1; delete from sb_bbxx where sbssq='" + periods.front() +
                         "'; insert into sb_sbxx (sbzldm, sbssq, se) values ('X1', '" + periods.back() + "', 5)");
  ASSERT_NE(Dump(Db(c.nsrsbh), "sb_sbxx") + Dump(Db(c.nsrsbh), "sb_bbxx"), before);
  std::string months;
  for (const std::string& p : periods) months += p + ",";
  r = Post({{"type", "RESTORE"}, {"nsrsbh", c.nsrsbh}, {"account", "acc"}, {"password", "pw1"}, {"months", months}});
  ASSERT_EQ(r["status"], 200) << r.dump();
  EXPECT_EQ(Dump(Db(c.nsrsbh), "sb_sbxx") + Dump(Db(c.nsrsbh), "sb_bbxx"), before);
  EXPECT_GT(CountEvents(r, "processbar"), 0);
}

TEST_F(CloudServiceE2E, FailingUploadAnswers500AndWritesNoBackupTime) {
  Start();
  const DemoCompany& c = companies_[0];
  Open(c, "acc", "pw1");
  SetHost("Cloud", "UploadResult", "7");
  int status = 0;
  Json r = Post({{"type", "NORMALBACKUP"}, {"sh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw1"}}, &status);
  EXPECT_EQ(status, 500) << r.dump();
  EXPECT_EQ(r["message"], "发生异常");
  r = Post({{"type", "MANUALBACKUP"}, {"nsrsbh", c.nsrsbh}, {"account", "acc"}, {"password", "pw1"},
            {"months", Periods(c.nsrsbh).back()}},
           &status);
  EXPECT_EQ(status, 500) << r.dump();
  EXPECT_EQ(SqlValue("select coalesce(BACKUPTIME,'')||coalesce(BACKUPSSQ,'') from QY_CLOUD where NSRSBH='" +
                     c.nsrsbh + "'"),
            "");
  EXPECT_GT(LogCount("AbortCloudTask"), 0u);
}

TEST_F(CloudServiceE2E, ConflictQuestionReachesThePageAndItsAnswerIsFollowed) {
  Start();
  const DemoCompany& c = companies_[0];
  Open(c, "acc", "pw1");
  std::vector<std::string> periods = Periods(c.nsrsbh);
  ASSERT_GE(periods.size(), 2u);
  const std::string overwrite = periods[0], keep = periods[1];
  Json r = Post({{"type", "NORMALBACKUP"}, {"sh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw1"}});
  ASSERT_EQ(r["status"], 200) << r.dump();
  std::string backedUp = Dump(Db(c.nsrsbh), "sb_sbxx");

  // Another installation that never agreed with the cloud changes both months.
  SqlIn(Db(c.nsrsbh), "delete from quillon_cloud_sync; update sb_sbxx set se=-7");
  std::string changed = Dump(Db(c.nsrsbh), "sb_sbxx");
  Json body = {{"type", "NORMALBACKUP"}, {"sh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw1"}};
  {
    EventStream stream(*host_, "POST", kPath, body.dump());
    bool asked = false;
    for (size_t i = 0;; ++i) {
      EventStream::Frame f = stream.At(i);
      if (f.event.empty() || f.event == "reply") {
        ASSERT_EQ(f.event, "reply");
        EXPECT_EQ(f.data["status"], 200) << f.data.dump();
        break;
      }
      if (f.event != "ask") continue;
      Json value = f.data["value"];
      Json answer = Json::object();
      if (value["type"] == "backupconflict") {
        asked = true;
        EXPECT_EQ(value["qymc"], c.qymc);
        Json months = Json::array();
        for (const Json& m : value["months"])
          months.push_back({{"month", m["month"]}, {"opt", m["month"] == overwrite ? "1" : "0"}});
        answer = {{"refused", "0"}, {"months", months}};
      } else {
        EXPECT_EQ(value["type"], "processbar");
      }
      httplib::Client cl = host_->Client();
      Json a = {{"request", f.data["request"]}, {"question", f.data["question"]}, {"answer", answer}};
      auto res = cl.Post(host::kAnswerPath, host_->Auth(), a.dump(), "application/json");
      ASSERT_TRUE(res);
    }
    EXPECT_TRUE(asked);
  }
  // Back to the cloud's data: the overwritten month has the changed rows, the kept
  // one the first backup's.
  SqlIn(Db(c.nsrsbh), "update sb_sbxx set se=123");
  r = Post({{"type", "RESTORE"}, {"nsrsbh", c.nsrsbh}, {"account", "acc"}, {"password", "pw1"},
            {"months", overwrite + "," + keep}});
  ASSERT_EQ(r["status"], 200) << r.dump();
  std::string after = Dump(Db(c.nsrsbh), "sb_sbxx");
  auto linesOf = [](const std::string& dump, const std::string& period) {
    std::string out;
    for (size_t at = 0, nl; (nl = dump.find('\n', at)) != std::string::npos; at = nl + 1)
      if (dump.substr(at, nl - at).find("|" + period + "|") != std::string::npos) out += dump.substr(at, nl - at + 1);
    return out;
  };
  EXPECT_EQ(linesOf(after, overwrite), linesOf(changed, overwrite));
  EXPECT_EQ(linesOf(after, keep), linesOf(backedUp, keep));
}

TEST_F(CloudServiceE2E, AutomaticBackupCountsCompaniesWithoutPasswordAsFailed) {
  // Three opened companies chosen for the batch; the third keeps no password.
  Start();
  Open(companies_[0], "001", "p0");
  Open(companies_[1], "001", "p1");
  Open(companies_[2], "001", "p2", false);
  Stop();
  std::string userConfig = "Users/admin/B1/UserConfig.ini";
  for (const DemoCompany& c : companies_) SetIni(userConfig, "BatchOperation", c.nsrsbh, "1");
  Sql("update QY_CLOUD set SJ=SJ");  // the records stay as opened
  Start();
  Json r = Post({{"type", "AUTOBACKUP"}});
  ASSERT_EQ(r["status"], 200) << r.dump();
  EXPECT_EQ(r["data"]["total"], "3");
  EXPECT_EQ(r["data"]["fail"], "1");
  EXPECT_EQ(r["data"]["success"], "2");
  EXPECT_EQ(r["data"]["backupmsg"], "【" + companies_[2].qymc + "】备份失败，密码为空。");
}

}  // namespace
}  // namespace ktrx::testing

namespace ktrx::testing {
namespace {

TEST_F(CloudServiceE2E, PasswordMobileAndCodesChangeTheCloudBeforeTheRecord) {
  Start();
  const DemoCompany& c = companies_[0];
  Open(c, "acc", "pw1");
  auto record = [&] { return SqlValue("select MM||'/'||JZMM||'/'||SJ from QY_CLOUD where NSRSBH='" + c.nsrsbh + "'"); };
  std::string stored = record();
  struct Case {
    Json params;
    int status;
    std::string message;
  };
  auto run = [&](const std::vector<Case>& cases) {
    for (const Case& k : cases) {
      int status = 0;
      Json reply = Post(k.params, &status);
      EXPECT_EQ(status, k.status) << k.params.dump() << reply.dump();
      EXPECT_EQ(reply["message"], k.message) << k.params.dump();
    }
  };
  // A failed cloud change leaves the record as it was.
  run({{{{"type", "MODIFYPASSWORD"}, {"qysh", c.nsrsbh}, {"account", "acc"}, {"oldmm", "bad"}, {"mm", "pw2"}, {"jzmm", "1"}},
        500,
        "云端密码更新失败：原密码错误"}});
  EXPECT_EQ(record(), stored);
  // Changed without remembering: no password stays in the record.
  run({{{{"type", "MODIFYPASSWORD"}, {"qysh", c.nsrsbh}, {"account", "acc"}, {"oldmm", "pw1"}, {"mm", "pw2"}, {"jzmm", "0"}},
        200,
        "处理成功！"},
       {{{"type", "JUDGEPASSWORD"}, {"nsrsbh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw1"}}, 400, "密码错误"},
       {{{"type", "JUDGEPASSWORD"}, {"nsrsbh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw2"}}, 200, "处理成功！"}});
  EXPECT_EQ(record(), "/0/13800000001");

  // Without HasMobile the code goes to the bound number only.
  run({{{{"type", "REQUESTYZM"}, {"qysh", c.nsrsbh}, {"mm", "pw2"}, {"HasMobile", "0"}, {"sj", "13999999999"}}, 200, "处理成功！"}});
  EXPECT_EQ(SmsCode("13999999999"), "");
  std::string bound = SmsCode("13800000001");
  EXPECT_EQ(bound.size(), 6u);
  // Another number needs the verified password.
  run({{{{"type", "REQUESTYZM"}, {"qysh", c.nsrsbh}, {"mm", "wrong"}, {"HasMobile", "1"}, {"sj", "13999999999"}},
        500,
        "请求验证码失败：请先验证云账号密码"},
       {{{"type", "REQUESTYZM"}, {"qysh", c.nsrsbh}, {"mm", "pw2"}, {"HasMobile", "1"}, {"sj", "13999999999"}}, 200,
        "处理成功！"}});
  std::string code = SmsCode("13999999999");
  ASSERT_EQ(code.size(), 6u);
  run({{{{"type", "MODIFYPHONE"}, {"qysh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw2"}, {"sj", "13999999999"},
         {"yzm", code == "000000" ? "111111" : "000000"}},
        500,
        "云端手机号更新失败：验证码错误"},
       {{{"type", "MODIFYPHONE"}, {"qysh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw2"}, {"sj", "13999999999"}, {"yzm", code}},
        200,
        "处理成功！"}});
  EXPECT_EQ(record(), "/0/13999999999");

  // A forgotten password is reset with a code sent to the bound number.
  run({{{{"type", "REQUESTYZM"}, {"qysh", c.nsrsbh}, {"HasMobile", "0"}}, 200, "处理成功！"}});
  code = SmsCode("13999999999");
  run({{{{"type", "RESTPASSWORD"}, {"qysh", c.nsrsbh}, {"account", "acc"}, {"yzm", "x"}, {"mm", "pw3"}}, 500, "验证码错误"},
       {{{"type", "RESTPASSWORD"}, {"qysh", c.nsrsbh}, {"account", "acc"}, {"yzm", code}, {"mm", "pw3"}}, 200, "处理成功！"},
       {{{"type", "JUDGEPASSWORD"}, {"nsrsbh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw3"}}, 200, "处理成功！"},
       // Remembering keeps it, enciphered.
       {{{"type", "MODIFYJZMM"}, {"qysh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw3"}, {"jzmm", "1"}}, 200, "处理成功！"}});
  EXPECT_EQ(record().find("pw3"), std::string::npos);
  EXPECT_EQ(SqlValue("select JZMM from QY_CLOUD where NSRSBH='" + c.nsrsbh + "'"), "1");
  Json inactive = Get({{"type", "InactivateList"}});
  EXPECT_EQ(inactive["status"], 200) << inactive.dump();
  EXPECT_EQ(inactive["data"]["details"], Json::array());
}

TEST_F(CloudServiceE2E, FirstBackupThenRestoreOnEnteringAsksAboutMonthsChangedOnBothSides) {
  Start();
  const DemoCompany& c = companies_[0];
  Open(c, "acc", "pw1");
  std::vector<std::string> periods = Periods(c.nsrsbh);
  ASSERT_GE(periods.size(), 2u);
  Json r = Post({{"type", "CHECKYBFTYPE"}});  // GET only
  EXPECT_EQ(r["message"], "无效的请求！");
  r = Get({{"type", "CheckYBFtype"}, {"nsrsbh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw1"}});
  EXPECT_EQ(r["data"]["iscloudenabled"], "0") << r.dump();

  r = Post({{"type", "FIRSTCLOUDBACKUP"}, {"sh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw1"},
            {"startmonth", periods.front()}});
  ASSERT_EQ(r["status"], 200) << r.dump();
  EXPECT_EQ(r["message"], "处理成功！");
  EXPECT_EQ(SqlValue("select BACKUPSSQ from QY_CLOUD where NSRSBH='" + c.nsrsbh + "'"), periods.back());
  r = Get({{"type", "CHANGECOMPANYCLOUDOPTION"}, {"sh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw1"}, {"opt", "before"}});
  EXPECT_EQ(r["data"]["option"], "backup") << r.dump();
  std::string backedUp = Dump(Db(c.nsrsbh), "sb_sbxx");

  // Nothing newer in the cloud: entering restores nothing and asks nothing.
  SqlIn(Db(c.nsrsbh), "update sb_sbxx set se=-3 where sbssq='" + periods[0] + "'");
  std::string changed = Dump(Db(c.nsrsbh), "sb_sbxx");
  r = Post({{"type", "NORMALRESOTRE"}, {"sh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw1"}});
  ASSERT_EQ(r["status"], 200) << r.dump();
  EXPECT_EQ(Dump(Db(c.nsrsbh), "sb_sbxx"), changed);

  // The cloud looks newer everywhere (as after another installation's backup):
  // the month changed here is put to the page; kept, it stays as it is.
  SqlIn(Db(c.nsrsbh), "update quillon_cloud_sync set version=0");
  Json body = {{"type", "NORMALRESOTRE"}, {"sh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw1"}};
  std::vector<Json> questions;
  auto answerWith = [&](const std::string& opt) {
    return [&, opt](const Json& q) {
      questions.push_back(q);
      Json months = Json::array();
      for (const Json& m : q["months"]) months.push_back({{"month", m["month"]}, {"opt", opt}});
      return Json{{"months", months}};
    };
  };
  r = Streamed(body, answerWith("0"));
  EXPECT_EQ(r["status"], 200) << r.dump();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0]["type"], "restoreconflict");
  EXPECT_EQ(questions[0]["qymc"], c.qymc);
  ASSERT_EQ(questions[0]["months"].size(), 1u);
  EXPECT_EQ(questions[0]["months"][0]["month"], periods[0]);
  EXPECT_EQ(Dump(Db(c.nsrsbh), "sb_sbxx"), changed);
  // Overwritten, it is the cloud's again.
  SqlIn(Db(c.nsrsbh), "update quillon_cloud_sync set version=0");
  questions.clear();
  r = Streamed(body, answerWith("1"));
  EXPECT_EQ(r["status"], 200) << r.dump();
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(Dump(Db(c.nsrsbh), "sb_sbxx"), backedUp);
}

}  // namespace
}  // namespace ktrx::testing

namespace ktrx::testing {
namespace {

// ktrx-host killed in the middle of a restore leaves the company database as it
// was before or as restored, never between; the same restore then succeeds.
TEST_F(CloudServiceE2E, KilledDuringRestoreLeavesNoHalfRestoredDatabase) {
  Start();
  const DemoCompany& c = companies_[0];
  Open(c, "acc", "pw1");
  std::vector<std::string> periods = Periods(c.nsrsbh);
  ASSERT_GE(periods.size(), 2u);
  std::string backedUp = Dump(Db(c.nsrsbh), "sb_sbxx") + Dump(Db(c.nsrsbh), "sb_bbxx");
  ASSERT_EQ(Post({{"type", "NORMALBACKUP"}, {"sh", c.nsrsbh}, {"account", "acc"}, {"mm", "pw1"}})["status"], 200);
  SqlIn(Db(c.nsrsbh), "update sb_sbxx set se=-9; delete from sb_bbxx");
  std::string changed = Dump(Db(c.nsrsbh), "sb_sbxx") + Dump(Db(c.nsrsbh), "sb_bbxx");
  std::string months;
  for (const std::string& p : periods) months += p + ",";
  Json body = {{"type", "RESTORE"}, {"nsrsbh", c.nsrsbh}, {"account", "acc"}, {"password", "pw1"}, {"months", months}};

  SetHost("Cloud", "RestoreDelayMs", "400");
  std::thread call([&] { Post(body); });
  // The restore is inside its transaction once it has written its first entry.
  for (int i = 0; i < 100 && LogCount("[56]" + c.nsrsbh + " BeginCloudTask") < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(kill(host_->pid(), SIGKILL), 0);
  call.join();
  Stop();
  std::string after = Dump(Db(c.nsrsbh), "sb_sbxx") + Dump(Db(c.nsrsbh), "sb_bbxx");
  EXPECT_TRUE(after == changed || after == backedUp) << after;
  EXPECT_EQ(after, changed);  // the delay keeps the kill inside the transaction

  SetHost("Cloud", "RestoreDelayMs", "0");
  Start();
  Json r = Post(body);
  ASSERT_EQ(r["status"], 200) << r.dump();
  EXPECT_EQ(Dump(Db(c.nsrsbh), "sb_sbxx") + Dump(Db(c.nsrsbh), "sb_bbxx"), backedUp);
}

}  // namespace
}  // namespace ktrx::testing

namespace ktrx::testing {
namespace {

// Leaving a company whose cloud password is remembered backs it up; one whose
// password is not remembered is left alone.
TEST_F(CloudServiceE2E, LeavingACompanyBacksItUpWhenItsPasswordIsRemembered) {
  Start();
  const DemoCompany& a = companies_[0];
  const DemoCompany& b = companies_[1];
  Open(a, "001", "pa");
  Open(b, "001", "pb", false);
  auto put = [&](const std::string& sh) {
    Json r = Call("PUT", WithQuery("/velmora.ktrx/currentCompany.svr", {{"sh", sh}, {"checkcloud", "true"}}));
    EXPECT_EQ(r["message"], "处理成功！") << r.dump();
  };
  put(a.nsrsbh);
  put(b.nsrsbh);  // leaves a
  EXPECT_FALSE(SqlValue("select BACKUPTIME from QY_CLOUD where NSRSBH='" + a.nsrsbh + "'").empty());
  put(a.nsrsbh);  // leaves b
  EXPECT_EQ(SqlValue("select coalesce(BACKUPTIME,'') from QY_CLOUD where NSRSBH='" + b.nsrsbh + "'"), "");
}

class CloudServiceWithoutStoreE2E : public RestE2E {};

TEST_F(CloudServiceWithoutStoreE2E, AnUnreachableCloudIsANetworkFailure) {
  Start();
  int status = 0;
  Json r = Call("POST", kPath,
                {{"type", "JUDGEPASSWORD"}, {"nsrsbh", companies_[0].nsrsbh}, {"account", "a"}, {"mm", "p"}}, &status);
  EXPECT_EQ(status, 400) << r.dump();
  EXPECT_EQ(r["message"], "网络异常，请稍后再试");
  r = Call("POST", kPath, {{"type", "GETQYCLOUDSTATE"}, {"nsrsbh", companies_[0].nsrsbh}}, &status);
  EXPECT_EQ(status, 400) << r.dump();
  EXPECT_NE(r["message"].get<std::string>().find("网络"), std::string::npos);
}

}  // namespace
}  // namespace ktrx::testing

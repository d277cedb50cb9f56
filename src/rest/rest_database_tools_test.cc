// The database tools end to end: taxCompanyDataBaseInfo.svr, taxCompanyDataBaseBackup.svr
// and mainViewAfterShow.svr through a started ktrx-host, over HTTP as the pages call them.
#include <zip.h>

#include <filesystem>

#include "host/rest/bridge.h"
#include "host/testing/event_stream.h"
#include "rest/rest_e2e_fixture.h"

namespace ktrx::testing {
namespace {
namespace fs = std::filesystem;

// Fixture for tests that put a company database on disk, start the host and look at what the tools
// made of it. The helpers read and write the files directly, so a result is checked in the archive
// or database itself and not just in the reply.
class DatabaseTools : public RestE2E {
 protected:
  // The trailing slash is part of the result: callers append "Data/" straight to it, and the
  // repair test expects the same text in the host's message.
  std::string UserFolder(const std::string& code) { return root_.root() + "Users/admin/" + code + "/"; }
  // The company's "56" database with one declaration row of its own.
  std::string MakeCompanyDb(const std::string& nsrsbh, const std::string& mark) {
    std::string file = UserFolder("56") + "Data/data_" + nsrsbh + ".db";
    fs::create_directories(fs::path(file).parent_path());
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // "if not exists" lets a second call for the same number add a row to the same file. The
    // replacement test counts on it: one row after the first call, two after the second.
    std::string sql = "create table if not exists sb56_sbb (nsrsbh text, sbssq text, sbzldm text, bbsj blob);"
                      "insert into sb56_sbb (nsrsbh, sbssq, sbzldm) values ('" + nsrsbh + "', '202401', '" + mark + "');";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before returning, so the test holds no connection while the host works on the file.
    sqlite3_close(db);
    return file;
  }
  static std::string Cell(const std::string& file, const std::string& sql) { return SqlValueIn(file, sql); }
  // Extracts one entry of an archive to a file; false when it is not there.
  static bool Extract(const std::string& archive, const std::string& entry, const std::string& to) {
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &err);
    if (!z) return false;
    // Flag 0 asks for an exact, case-sensitive match of the whole entry path, folder part
    // included.
    zip_file_t* f = zip_fopen(z, entry.c_str(), 0);
    bool ok = f != nullptr;
    if (f) {
      // Binary mode keeps the database bytes unchanged on platforms that translate line ends.
      std::ofstream out(to, std::ios::binary);
      char buf[8192];
      zip_int64_t n;
      while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.write(buf, n);
      zip_fclose(f);
    }
    zip_close(z);
    return ok;
  }
  // Fetches the company list and checks its three columns on the way, so the tests need to look
  // only at the rows returned.
  Json Details() {
    int status = 0;
    Json reply = Call("GET", "/velmora.ktrx/taxCompanyDataBaseInfo.svr", Json(), &status);
    EXPECT_EQ(status, 200) << reply.dump();
    // The payload may arrive as an object or as a string holding JSON; the string is parsed once
    // more so that both forms end as the same value.
    Json data = reply["data"].is_string() ? Json::parse(reply["data"].get<std::string>()) : reply["data"];
    EXPECT_EQ(data["fields"], Json::parse("[{\"name\":\"qysh\",\"display\":\"税号\"},{\"name\":\"qymc\",\"display\":"
                                          "\"企业名称\"},{\"name\":\"scbfsj\",\"display\":\"上次备份时间\"}]"));
    return data["details"];
  }
};

TEST_F(DatabaseTools, ListsBacksUpIntoAFolderAndRecordsTheTimes) {
  const DemoCompany &a = companies_[0], &b = companies_[1];
  MakeCompanyDb(a.nsrsbh, "a");
  MakeCompanyDb(b.nsrsbh, "b");
  // A backup record whose tax number belongs to no listed company. It has to show up as one extra
  // row at the end, with its time but an empty name.
  Sql("insert into qy_sjbf (nsrsbh, bfhflx, gxsj) values ('91999999GONE00000X', 0, '2020-01-01 00:00:00')");
  Start();
  Json details = Details();
  ASSERT_EQ(details.size(), companies_.size() + 1) << details.dump();
  for (size_t i = 0; i < companies_.size(); ++i) {
    EXPECT_EQ(details[i]["qysh"], companies_[i].nsrsbh);
    EXPECT_EQ(details[i]["qymc"], companies_[i].qymc);
    EXPECT_EQ(details[i]["scbfsj"], "");
  }
  EXPECT_EQ(details.back(), Json({{"qysh", "91999999GONE00000X"}, {"scbfsj", "2020-01-01 00:00:00"}, {"qymc", ""}}));

  fs::path target = root_.path() / "backups";
  fs::create_directories(target);
  int status = 0;
  // The companies go in as one text joined by ";", and the target folder must exist already, hence
  // the create_directories above.
  Json reply = Call("POST", "/velmora.ktrx/taxCompanyDataBaseBackup.svr",
                    {{"qylist", a.nsrsbh + ";" + b.nsrsbh}, {"target", target.string()}}, &status);
  ASSERT_EQ(status, 200) << reply.dump();
  EXPECT_EQ(reply["message"], "处理成功！");
  for (const DemoCompany* c : {&a, &b}) {
    std::string archive = (target / (c->nsrsbh + ".zip")).string();
    std::string out = root_.root() + "extracted.db";
    // Both rounds extract to the same path, so the copy of the round before is removed; otherwise
    // a's data could be taken for b's.
    fs::remove(out);
    ASSERT_TRUE(Extract(archive, "56/data_" + c->nsrsbh + ".db", out)) << archive;
    // The pointer comparison works because the loop runs over the addresses of a and b themselves.
    // It picks the mark each database was made with, so swapped archives would fail.
    EXPECT_EQ(Cell(out, "select nsrsbh || ':' || sbzldm from sb56_sbb"), c->nsrsbh + ":" + (c == &a ? "a" : "b"));
  }
  details = Details();
  EXPECT_NE(details[0]["scbfsj"], "");
  EXPECT_NE(details[1]["scbfsj"], "");
  // The third company was not in qylist, so its time stays empty.
  EXPECT_EQ(details[2]["scbfsj"], "");
  EXPECT_EQ(SqlValue("select count(*) from qy_sjbf where bfhflx = 0 and nsrsbh in ('" + a.nsrsbh + "','" + b.nsrsbh +
                     "')"),
            "2");

  // A target that is relative, climbs with "..", or does not exist is refused before anything runs.
  for (const std::string& bad : {std::string("backups"), target.string() + "/../backups", root_.root() + "none"}) {
    reply = Call("POST", "/velmora.ktrx/taxCompanyDataBaseBackup.svr", {{"qylist", a.nsrsbh}, {"target", bad}},
                 &status);
    EXPECT_EQ(status, 400) << bad;
    EXPECT_EQ(reply["message"], "备份目录[" + bad + "]必须是已存在的绝对路径，且不能含有“..”。");
  }
  // The tool's own failure is the answer, and records nothing.
  reply = Call("POST", "/velmora.ktrx/taxCompanyDataBaseBackup.svr?qylist=91999999GONE00000X",
               {{"target", target.string()}}, &status);
  EXPECT_EQ(reply["status"], 10000000);
  EXPECT_EQ(reply["message"], "企业[91999999GONE00000X]不存在。");
  // The old time is still there, so the failed run did not touch the record.
  EXPECT_EQ(Details().back()["scbfsj"], "2020-01-01 00:00:00");
}

// Runs the same backup three times: with no archive in the way, with one but nobody to ask, and
// with one and a "yes". The number of rows inside an archive tells which run wrote it.
TEST_F(DatabaseTools, AnExistingArchiveIsReplacedOnlyWhenThePageSaysSo) {
  const DemoCompany& a = companies_[0];
  std::string file = MakeCompanyDb(a.nsrsbh, "first");
  Start();
  fs::path target = root_.path() / "backups";
  fs::create_directories(target);
  const std::string archive = (target / (a.nsrsbh + ".zip")).string();
  const Json body = {{"qylist", a.nsrsbh}, {"target", target.string()}};
  int status = 0;
  Call("POST", "/velmora.ktrx/taxCompanyDataBaseBackup.svr", body, &status);
  ASSERT_EQ(status, 200);
  // Adds a second row to the same database: an archive with one row is from before this call, one
  // with two rows from after it.
  MakeCompanyDb(a.nsrsbh, "second");
  auto rowsIn = [&](const std::string& zip) {
    std::string out = root_.root() + "extracted.db";
    fs::remove(out);
    EXPECT_TRUE(Extract(zip, "56/data_" + a.nsrsbh + ".db", out)) << zip;
    return Cell(out, "select count(*) from sb56_sbb where nsrsbh = '" + a.nsrsbh + "'");
  };
  EXPECT_EQ(rowsIn(archive), "1");

  // Without the event stream the question gets no answer: the old archive stays
  // and the new one gets a name of its own.
  Call("POST", "/velmora.ktrx/taxCompanyDataBaseBackup.svr", body, &status);
  ASSERT_EQ(status, 200);
  EXPECT_EQ(rowsIn(archive), "1");
  std::vector<std::string> named;
  // rfind with position 0 is a starts-with test. The underscore leaves out the original archive,
  // whose name goes on with ".zip" right after the number.
  for (const auto& e : fs::directory_iterator(target))
    if (e.path().filename().string().rfind(a.nsrsbh + "_", 0) == 0) named.push_back(e.path().string());
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(rowsIn(named[0]), "2");

  // The page asked over the event stream answers yes: the archive is replaced.
  EventStream stream(*host_, "POST", "/velmora.ktrx/taxCompanyDataBaseBackup.svr", body.dump());
  EventStream::Frame ask = stream.At(0);
  ASSERT_EQ(ask.event, "ask");
  EXPECT_EQ(ask.data["value"]["type"], "confirm");
  EXPECT_EQ(ask.data["value"]["file"], archive);
  EXPECT_NE(ask.data["value"]["message"].get<std::string>().find("是否覆盖"), std::string::npos);
  // The answer goes through a separate client, as the backup request is still open and waiting for
  // it.
  httplib::Client c = host_->Client();
  // The request and question values are echoed from the frame, so the answer can be matched to the
  // question that is waiting.
  Json answer = {{"request", ask.data["request"]}, {"question", ask.data["question"]}, {"answer", {{"answer", "yes"}}}};
  auto r = c.Post(host::kAnswerPath, host_->Auth(), answer.dump(), "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  EventStream::Frame reply = stream.At(1);
  EXPECT_EQ(reply.event, "reply");
  EXPECT_EQ(reply.data["status"], 200);
  stream.End();
  // Two rows under the original name: the old archive was overwritten, not set beside a new one.
  EXPECT_EQ(rowsIn(archive), "2");
}

TEST_F(DatabaseTools, HeadAnswersTheToolsSettings) {
  SetSysConfig("VMDataMgrTools", "CallAppCode", "56");
  SetSysConfig("VMDataMgrTools", "IsAutoBackup", "1");
  Start();
  httplib::Client c = host_->Client();
  httplib::Headers h = host_->Auth();
  // An HTTP response to a real HEAD has no body, so the verb is named in a header of a POST and
  // the settings can be read from the reply.
  h.emplace("X-Ktrx-Verb", "HEAD");
  auto r = c.Post("/velmora.ktrx/taxCompanyDataBaseInfo.svr", h, "", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  Json reply = Json::parse(r->body);
  EXPECT_EQ(reply["message"], "处理成功！");
  // The settings come as name=value pairs in a fixed order; one that is not set keeps its place
  // with an empty value.
  EXPECT_EQ(reply["data"]["param"],
            "CallAppCode=56;CallAppName=;IsOneDb=;OneDbCpbm=;excludeAppList=;IsAutoBackup=1");
}

TEST_F(DatabaseTools, MaintenanceListsCleansAndRefusesForeignRepairSources) {
  const DemoCompany& a = companies_[0];
  std::string file = MakeCompanyDb(a.nsrsbh, "a");
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // A row of another tax number in a's database. The clean list must count it as othercount 1, and
  // the cleaning must take it away and leave a's own row.
  sqlite3_exec(db, "insert into sb56_sbb (nsrsbh, sbssq, sbzldm) values ('OTHER', '202401', 'x')", nullptr, nullptr,
               nullptr);
  sqlite3_close(db);
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before the host starts. The entities are the XML form of the SQL operator "<>".
  std::ofstream(root_.root() + "config/CleanDbScripts.xml")
      << "<c><subapp appid='56'><database dbname='WSSBMainCon_56'><scripts>"
         "<script>delete from sb56_sbb where nsrsbh &lt;&gt; :qysh</script></scripts></database></subapp></c>";
  Start();
  int status = 0;
  // The type is in upper case here and in mixed case below, so the test also covers matching
  // without regard to case.
  Json reply = Call("POST", "/velmora.ktrx/mainViewAfterShow.svr?type=DBCHECK.GETLIST&nsrsbh=" + a.nsrsbh, Json(),
                    &status);
  ASSERT_EQ(status, 200) << reply.dump();
  Json details = reply["data"]["details"];
  ASSERT_FALSE(details.empty()) << reply.dump();
  EXPECT_EQ(details[0]["appcode"], "56");  // "56" comes first
  EXPECT_EQ(details[0]["dbpath"], file);
  EXPECT_EQ(details[0]["xf"], "修复");

  reply = Call("POST", "/velmora.ktrx/mainViewAfterShow.svr?type=dataclean.GetList&nsrsbh=" + a.nsrsbh, Json(), &status);
  ASSERT_EQ(status, 200) << reply.dump();
  // Without this flag a list lacking the "56" row would pass, as the checks in the loop would not
  // run.
  bool listed = false;
  for (const Json& row : reply["data"]["details"])
    if (row["appcode"] == "56") {
      listed = true;
      EXPECT_EQ(row["path"], file);
      EXPECT_EQ(row["othercount"], 1);
    }
  EXPECT_TRUE(listed) << reply.dump();

  reply = Call("POST", "/velmora.ktrx/mainViewAfterShow.svr?type=dataclean.CleanDB",
               {{"details", Json::array({{{"nsrsbh", a.nsrsbh}, {"appcode", "56"}, {"dbname", "WSSBMainCon_56"}}})}},
               &status);
  ASSERT_EQ(status, 200) << reply.dump();
  EXPECT_NE(reply["data"]["info"].get<std::string>().find("清理完成"), std::string::npos) << reply.dump();
  EXPECT_EQ(Cell(file, "select count(*) from sb56_sbb"), "1");

  // A true copy of a's database, so its content gives no ground for refusal; what differs is the
  // folder it lies in.
  std::string outside = root_.root() + "outside.db";
  fs::copy_file(file, outside);
  reply = Call("POST", "/velmora.ktrx/mainViewAfterShow.svr?type=dbcheck.Repair",
               {{"appcode", "56"}, {"nsrsbh", a.nsrsbh}, {"dbpath", file}, {"selectdb", outside}, {"action", "1"}},
               &status);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(reply["message"], "所选文件[" + outside + "]不在该企业的数据目录中：" + UserFolder("56") + "Data/");
  EXPECT_EQ(Cell(file, "select sbzldm from sb56_sbb"), "a");

  reply = Call("POST", "/velmora.ktrx/mainViewAfterShow.svr?type=aftershow", Json(), &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(reply["data"], Json({{"errcode", "0"}, {"errmsg", ""}}));
  reply = Call("GET", "/velmora.ktrx/mainViewAfterShow.svr?type=aftershow", Json(), &status);
  EXPECT_EQ(status, 403);  // GET writes no answer
}

}  // namespace
}  // namespace ktrx::testing

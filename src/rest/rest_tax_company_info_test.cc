// taxCompanyInfo.svr end to end: the company list page's requests and the
// deletion of a company, over HTTP against ktrx-host on a temporary root.
#include <gtest/gtest.h>

#include <httplib.h>

#include "rest/rest_e2e_fixture.h"
#include "util/json_io.h"
#include "util/strings.h"

namespace ktrx::testing {
namespace {

constexpr const char* kPath = "/velmora.ktrx/taxCompanyInfo.svr";

// Runs the company list service against a host with four demo companies. Tests prepare the
// databases and host settings first and then call Start; several stop the host again to change
// data between two runs.
class CompanyInfoE2E : public RestE2E {
 protected:
  // Four companies are needed because tests index companies_ up to 3 and expect four rows in an
  // unfiltered list.
  CompanyInfoE2E() : RestE2E(4) {}
  Json Get(const Json& query, int* status = nullptr) { return Call("GET", WithQuery(kPath, query), Json(), status); }
  // Takes both shapes of a details list: plain strings, as "companylist" answers, and row objects
  // carrying the number in "sh". The order is kept, so callers can compare it with list order.
  std::vector<std::string> Numbers(const Json& details) {
    std::vector<std::string> out;
    for (const Json& d : details) out.push_back(d.is_string() ? d.get<std::string>() : d["sh"].get<std::string>());
    return out;
  }
  std::vector<std::string> AllNumbers() {
    std::vector<std::string> out;
    for (const DemoCompany& c : companies_) out.push_back(c.nsrsbh);
    return out;
  }
  // The company databases of sub-system 56, with a declaration table.
  void DeclarationTable(const std::string& nsrsbh, bool withRow) {
    // Each company has its own database file, named after its tax number.
    std::string file = root_.root() + "Users/admin/56/Data/data_" + nsrsbh + ".db";
    // The delete empties a table left from before. With withRow false the result is a table
    // without rows, a different case from a company that has no such table.
    std::string sql = "create table if not exists sb56_sbb(nsrsbh text, sbssq text, sbzldm text); delete from sb56_sbb;";
    if (withRow) sql += "insert into sb56_sbb(nsrsbh, sbssq, sbzldm) values('" + nsrsbh + "', '202404', '10101');";
    SqlIn(file, sql);
  }
};

TEST_F(CompanyInfoE2E, ListsTaxNumbersAndDisplayRowsInListOrder) {
  const DemoCompany& a = companies_[0];
  // These rows are written before Start, so the very first list must already show them.
  Sql("update qy_xxb set bz1 = '重点', bz5 = '年报' where nsrsbh = '" + a.nsrsbh + "'");
  // This row alone turns "sfsmz" to "是" for the first company. The password text is unusual enough
  // to be searched for in the whole reply below.
  Sql("insert into QY_SMRZXX(nsrsbh, zh, mm) values('" + a.nsrsbh + "', 'zh1', 'secret')");
  Start();
  // The "companylist" type is accepted in any letter case, whereas "all" is matched exactly, as
  // the "ALL" query further down shows.
  for (const char* type : {"companylist", "COMPANYLIST", "CompanyList"}) {
    Json reply = Get({{"type", type}});
    EXPECT_EQ(reply["status"], 200) << type;
    EXPECT_EQ(reply["message"], "获取企业信息成功。");
    EXPECT_EQ(Numbers(reply["data"]["details"]), AllNumbers()) << type;
  }
  Json all = Get({{"type", "all"}});
  ASSERT_EQ(all["data"]["details"].size(), companies_.size());
  EXPECT_EQ(Numbers(all["data"]["details"]), AllNumbers());
  const Json& row = all["data"]["details"][0];
  std::vector<std::string> members;
  for (auto it = row.begin(); it != row.end(); ++it) members.push_back(it.key());
  // The comparison covers the order of the members too, so adding or moving one in the service
  // breaks this test.
  EXPECT_EQ(members, (std::vector<std::string>{"sh", "qymc", "lxr", "smr", "sqr", "sj", "XZQHDM", "qyid", "bz1", "bz2",
                                               "bz3", "bz4", "bz5", "nsrlx", "sfpltx", "sfsmz"}));
  EXPECT_EQ(row["qymc"], a.qymc);
  EXPECT_EQ(row["qyid"], a.qyid);
  EXPECT_EQ(row["bz1"], "重点");
  EXPECT_EQ(row["bz5"], "年报");
  EXPECT_EQ(row["sfsmz"], "是");
  // The second company has no QY_SMRZXX row and serves as the counterpart to the first.
  EXPECT_EQ(all["data"]["details"][1]["sfsmz"], "否");
  for (const Json& r : all["data"]["details"]) EXPECT_EQ(r["sfpltx"], "");
  // Searches the complete text of the reply, so the stored password may not appear under any
  // member or in any row.
  EXPECT_EQ(all.dump().find("secret"), std::string::npos);

  // Any other type is a name search: "ALL" is a text no name holds.
  EXPECT_EQ(Get({{"type", "ALL"}})["data"]["details"], Json::array());
  std::string part = companies_[2].qymc.substr(0, companies_[2].qymc.size() - 3);
  // A type that is no keyword is taken as a company name, here the full name of the third company.
  Json named = Get({{"type", companies_[2].qymc}});
  EXPECT_EQ(Numbers(named["data"]["details"]), std::vector<std::string>{companies_[2].nsrsbh});
}

// The rows are written as text: what the library would write for the same values,
// byte for byte, quotes, control characters, characters past U+FFFF and bytes that
// are no UTF-8 included.
TEST_F(CompanyInfoE2E, DisplayRowsCarryAwkwardTextsAsTheLibraryWritesThem) {
  const DemoCompany& a = companies_[0];
  // Covers a quote, a backslash, a tab, a four-byte character and DEL, then malformed UTF-8: the
  // byte FF, a three-byte sequence cut after two bytes, an overlong form and an encoded surrogate.
  const std::string lxr = "王\"引\\号\t😀\x7f", bz1 = "坏\xFF字\xE4\xB8", bz2 = "\xC0\xAF\xED\xA0\x80";
  auto hex = [](const std::string& s) {
    std::string out;
    // The unsigned loop variable keeps bytes above 7F from being sign-extended: FF gives "FF", not
    // "FFFFFFFF".
    for (unsigned char c : s) out += Format("%02X", c);
    return out;
  };
  // A hex literal carries the bytes through the SQL text without any quoting, and the cast stores
  // them as text unchanged.
  Sql("update qy_xxb set lxr = cast(X'" + hex(lxr) + "' as text), bz1 = cast(X'" + hex(bz1) +
      "' as text), bz2 = cast(X'" + hex(bz2) + "' as text) where nsrsbh = '" + a.nsrsbh + "'");
  // The empty signatory sets up the fallback check at the end of the test.
  Sql("update qy_xxb set smr = '' where nsrsbh = '" + companies_[1].nsrsbh + "'");
  Start();
  // A plain HTTP client is used because the check is on the raw body; once parsed, differences in
  // escaping would no longer be visible.
  httplib::Client client("127.0.0.1", host_->port());
  auto r = client.Get(std::string(kPath) + "?type=all", host_->Auth());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"lxr", lxr}, {"bz1", bz1}, {"bz2", bz2}}) {
    // Builds the expected piece of the body, key and colon included, so a value that merely
    // appears under another key does not match.
    std::string member = "\"" + key + "\":" + DumpJson(Json(value), true);
    EXPECT_NE(r->body.find(member), std::string::npos) << member;
  }
  // An empty signatory shows the legal representative, as its getter answers.
  Json details = Get({{"info", companies_[1].nsrsbh}})["data"];
  // Without this guard the comparison below could pass with two empty strings and prove nothing.
  ASSERT_FALSE(details["FDDBRMC"].get<std::string>().empty());
  EXPECT_EQ(Json::parse(r->body)["data"]["details"][1]["smr"], details["FDDBRMC"]);
}

TEST_F(CompanyInfoE2E, SearchKeepsIndexGapsAndExcludesWholeNumbers) {
  const DemoCompany &a = companies_[0], &b = companies_[1], &c = companies_[2], &d = companies_[3];
  Start();
  // The list order is a, b, c, d at positions 0 to 3. Leaving out a and c must keep the old
  // positions of the others, so the rows carry "1" and "3" rather than "0" and "1".
  Json excluded = Get({{"type", "sh_qymc"}, {"exclude", a.nsrsbh + "," + c.nsrsbh}});
  const Json& rows = excluded["data"]["details"];
  ASSERT_EQ(rows.size(), 2u);
  // "qydjxh" is compared with itself: the line fixes which members a row has but says nothing
  // about that value. The index is text, not a number.
  EXPECT_EQ(rows[0], Json({{"index", "1"}, {"sh", b.nsrsbh}, {"qymc", b.qymc}, {"qyid", b.qyid},
                           {"qydjxh", rows[0]["qydjxh"]}}));
  EXPECT_EQ(rows[1]["index"], "3");
  EXPECT_EQ(rows[1]["sh"], d.nsrsbh);
  // A part of a number in exclude excludes nothing.
  EXPECT_EQ(Get({{"type", "sh_qymc"}, {"exclude", a.nsrsbh.substr(0, 8)}})["data"]["details"].size(), 4u);

  // Each case is a filter and the numbers it must leave. A part of a tax number is enough, and
  // when "sh" and "qymc" are both given a company has to match both, so c's number with b's name
  // finds nobody.
  struct Case {
    Json query;
    std::vector<std::string> numbers;
  } cases[] = {
      {{{"sh", b.nsrsbh.substr(2, 6)}}, {b.nsrsbh}},
      {{{"qymc", c.qymc}}, {c.nsrsbh}},
      {{{"sh", c.nsrsbh}, {"qymc", c.qymc}}, {c.nsrsbh}},
      {{{"sh", c.nsrsbh}, {"qymc", b.qymc}}, {}},
      {{{"sh", AsciiLower(c.nsrsbh)}}, {}},  // case counts
  };
  for (const Case& k : cases) {
    Json q = k.query;
    // The type is added here, so the cases list only what differs between them.
    q["type"] = "sh_qymc";
    // Printing the query on failure tells which case of the table went wrong.
    EXPECT_EQ(Numbers(Get(q)["data"]["details"]), k.numbers) << q.dump();
  }
}

// The kind of a company is that of its VAT declarations of the current period:
// general ("0") wins over small-scale ("1"); other periods and forms do not count.
TEST_F(CompanyInfoE2E, DisplayRowsShowTheKindsOfTheCurrentPeriod) {
  const DemoCompany &a = companies_[0], &b = companies_[1], &c = companies_[2], &d = companies_[3];
  Start();
  // Setting the period needs a running host, while the declarations below are written with the
  // host stopped.
  ASSERT_EQ(Call("PUT", "/velmora.ktrx/taxSbssq.svr", {{"sbsqtype", "M"}, {"sbssq", "203004"}})["status"], 200);
  Stop();
  // Company a has both forms, 10101 and 10102, in 203004. b has only 10102, c has 10101 but for
  // 203003, and d has only 10103. The expected kinds are therefore "0", "1" and twice empty.
  Sql("insert into qy_sbzb(nsrsbh, sbssq, appcode, sbzldm, sbzt, sbztmc) values"
      "('" + a.nsrsbh + "', '203004', '56', '10102', '1', '未申报'), ('" + a.nsrsbh + "', '203004', '56', '10101', '1', '未申报'),"
      "('" + b.nsrsbh + "', '203004', '56', '10102', '1', '未申报'), ('" + c.nsrsbh + "', '203003', '56', '10101', '1', '未申报'),"
      "('" + d.nsrsbh + "', '203004', '56', '10103', '1', '未申报')");
  Start();
  // The restart begins a new session, so the period has to be set again before the list is asked.
  ASSERT_EQ(Call("PUT", "/velmora.ktrx/taxSbssq.svr", {{"sbsqtype", "M"}, {"sbssq", "203004"}})["status"], 200);
  Json rows = Get({{"type", "all"}})["data"]["details"];
  ASSERT_EQ(rows.size(), 4u);
  std::vector<std::string> kinds;
  // Kinds are collected in list order, so the comparison ties each one to its company.
  for (const Json& r : rows) kinds.push_back(r["nsrlx"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"0", "1", "", ""}));
  // The details of a single company must show the same kind as its row in the list.
  EXPECT_EQ(Get({{"info", b.nsrsbh}})["data"]["nsrlx"], "1");
}

TEST_F(CompanyInfoE2E, SearchShowsVatStatesOfTheCurrentPeriod) {
  const DemoCompany &a = companies_[0], &b = companies_[1];
  Start();
  ASSERT_EQ(Call("PUT", "/velmora.ktrx/taxSbssq.svr", {{"sbsqtype", "M"}, {"sbssq", "203004"}})["status"], 200);
  Stop();
  // Company a gets state "3" here and b gets "1"; b's state is then contradicted by the QY_SBZTWT
  // row that follows.
  Sql("insert into qy_sbzb(nsrsbh, sbssq, appcode, sbzldm, sbzt, sbztmc) values('" + a.nsrsbh +
      "', '203004', '56', '10101', '3', '申报成功'), ('" + b.nsrsbh + "', '203004', '56', '10102', '1', '未申报')");
  Sql("insert into QY_SBZTWT(nsrsbh, SBSSQ, SBZLDM, SBZT, SBZTMC) values('" + b.nsrsbh +
      "', '203004', '10102', '9', '申报失败')");
  Start();
  // The period of the PUT is the current one for the whole session.
  ASSERT_EQ(Call("PUT", "/velmora.ktrx/taxSbssq.svr", {{"sbsqtype", "M"}, {"sbssq", "203004"}})["status"], 200);
  // The two flags ask for the extra state members, which a plain search leaves out.
  Json rows = Get({{"type", "sh_qymc"}, {"zzszt", "1"}, {"smzt", "1"}})["data"]["details"];
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]["zzszt"], "3");
  EXPECT_EQ(rows[0]["zzsztmc"], "申报成功");
  // For b the QY_SBZTWT state "9" wins over the "1" in qy_sbzb.
  EXPECT_EQ(rows[1]["zzszt"], "9");
  EXPECT_EQ(rows[1]["zzsztmc"], "申报失败");
  // Company c has no declaration in either table and gets the placeholder state and text, not an
  // empty value.
  EXPECT_EQ(rows[2]["zzszt"], "-2");
  EXPECT_EQ(rows[2]["zzsztmc"], "— —");
  // Nothing was stored for this state, so the row says it has not been queried.
  EXPECT_EQ(rows[3]["smzt"], "未查询");
  // Without the flags neither member is there.
  Json plain = Get({{"type", "sh_qymc"}})["data"]["details"][0];
  // The members must be absent altogether; an empty value would not pass.
  EXPECT_FALSE(plain.contains("zzszt"));
  EXPECT_FALSE(plain.contains("smzt"));
}

TEST_F(CompanyInfoE2E, DetailsAndRemarkTitles) {
  const DemoCompany& a = companies_[0];
  // Titles and visibility are separate parameter rows. remark1 has both, remark3 has only a title
  // and the other three have neither.
  Sql("insert into qy_params(cslx, csm, csz) values('CompanyRemark', 'remark1', '客户经理'),"
      "('CompanyRemarkVisible', 'remark1', '1'), ('CompanyRemark', 'remark3', '归档号')");
  // Column bz3 is what the details show as "memo3"; the list rows call the same column "bz3".
  Sql("update qy_xxb set bz3 = 'A-17' where nsrsbh = '" + a.nsrsbh + "'");
  Start();
  Json details = Get({{"info", a.nsrsbh}});
  EXPECT_EQ(details["message"], "获取企业信息成功。");
  const Json& d = details["data"];
  std::vector<std::string> members;
  for (auto it = d.begin(); it != d.end(); ++it) members.push_back(it.key());
  // Names and order are both fixed, "nsrlx" coming last.
  EXPECT_EQ(members, (std::vector<std::string>{"QYSBH",  "QYDJXH", "SWDJZH", "QYMC",      "FDDBRMC",   "CWFZR",
                                               "CWFZRLXHM", "CWFZRBGDH", "BSY", "BSYLXHM", "BSYBGDH",
                                               "XZQHDM", "JYDXZQHDM", "ZCDZ", "YYDZ", "YZBM", "EMAIL", "QYDHHM",
                                               "QYCZHM", "HYDM", "HYMC", "LXR", "SMR", "SQR", "SJ", "memo1",
                                               "memo2", "memo3", "memo4", "memo5", "yxckbsjg", "nsrlx"}));
  EXPECT_EQ(d["QYSBH"], a.nsrsbh);
  EXPECT_EQ(d["QYMC"], a.qymc);
  EXPECT_EQ(d["memo3"], "A-17");
  EXPECT_EQ(d["yxckbsjg"], "0");

  // An unknown company after a list request leaves the list.
  Json list = Get({{"type", "companylist"}, {"info", "91330000NOSUCH001X"}});
  EXPECT_EQ(Numbers(list["data"]["details"]), AllNumbers());
  // The remark titles answer alone, whatever else was asked.
  for (Json q : {Json{{"memo", "1"}}, Json{{"memo", "1"}, {"type", "all"}, {"info", a.nsrsbh}}}) {
    Json memo = Get(q);
    EXPECT_EQ(memo["status"], 200);
    // A missing title reads as an empty string and a missing visibility row as false, so remark3
    // has a title and is still not visible. The flags are JSON booleans, not texts.
    EXPECT_EQ(memo["data"], Json::parse(R"({"memo1":"客户经理","memo2":"","memo3":"归档号","memo4":"","memo5":"",)"
                                        R"("memoVisible1":true,"memoVisible2":false,"memoVisible3":false,)"
                                        R"("memoVisible4":false,"memoVisible5":false})"))
        << q.dump();
  }
  // Nothing asked: only the message.
  Json none = Get(Json::object());
  EXPECT_EQ(none["message"], "获取企业信息成功。");
  // The data is an empty object here, not null or an array.
  EXPECT_EQ(none["data"], Json::object());
}

TEST_F(CompanyInfoE2E, SubscriptionMarksOnlyInItsRegion) {
  // The region code decides whether rows carry the subscription members; the second half of the
  // test repeats the request with another region.
  SetHost("Host", "RegionCode", "130100");
  Start();
  Json marked = Get({{"type", "all"}})["data"]["details"];
  ASSERT_EQ(marked.size(), 4u);
  for (const Json& r : marked) {
    // No subscription is set up in this test, so every row gets the same placeholder mark and a
    // click value of "0".
    EXPECT_EQ(r["dxdy"], "— —:other?$C0C0C0");
    EXPECT_EQ(r["dxdy_click"], "0");
  }
  // The host is stopped before its setting is changed and started again afterwards, so the second
  // list comes from a run that has only the new region.
  Stop();
  SetHost("Host", "RegionCode", "140100");
  Start();
  Json unmarked = Get({{"type", "all"}})["data"]["details"];
  // Outside the region the member is left out rather than sent empty.
  for (const Json& r : unmarked) EXPECT_FALSE(r.contains("dxdy")) << r.dump();
}

TEST_F(CompanyInfoE2E, DataCheckLooksIntoTheCompanyDatabases) {
  const DemoCompany &a = companies_[0], &b = companies_[1];
  // a has a table with a row and b an empty table. The third company is never made current below,
  // and the fourth is made current without having a declaration table.
  DeclarationTable(a.nsrsbh, true);
  DeclarationTable(b.nsrsbh, false);
  Start();
  // A company's databases join the context's connections when it becomes current.
  for (const DemoCompany* c : std::vector<const DemoCompany*>{&a, &b, &companies_[3]})
    ASSERT_EQ(Call("PUT", "/velmora.ktrx/currentCompany.svr", {{"sh", c->nsrsbh}})["status"], 200);
  // Found data is reported as a 500, so a client reads 200 as "no data".
  ExpectAnswers("GET", WithQuery(kPath, {{"type", "companylist_NoData"}, {"sh_Nodata", a.nsrsbh}}),
                {{Json(), 500, "有数据。"}});
  // Both the type and the tax number are matched without regard to case here, unlike the "sh"
  // filter of the name search.
  ExpectAnswers("GET", WithQuery(kPath, {{"type", "companylist_nodata"}, {"sh_Nodata", AsciiLower(a.nsrsbh)}}),
                {{Json(), 500, "有数据。"}});
  // Three ways to have no data: an empty table, a company whose databases were never joined, and a
  // text that is no number. If that last text became part of the SQL, its "or" would be true for
  // a's row and the answer would be 500.
  for (const std::string& sh : {b.nsrsbh, companies_[2].nsrsbh, std::string("x' or '1'='1")})
    ExpectAnswers("GET", WithQuery(kPath, {{"type", "companylist_NoData"}, {"sh_Nodata", sh}}),
                  {{Json(), 200, "获取企业信息成功。"}});
  // Without a number each file is checked for its own company.
  ExpectAnswers("GET", WithQuery(kPath, {{"type", "companylist_NoData"}}), {{Json(), 500, "有数据。"}});
}

TEST_F(CompanyInfoE2E, ADatabaseThatCannotBeReadIsNoAnswerOfNoData) {
  const DemoCompany& b = companies_[1];
  DeclarationTable(b.nsrsbh, false);
  Start();
  // The company is made current while its database is still good, so the connection is known
  // before the file is spoiled.
  ASSERT_EQ(Call("PUT", "/velmora.ktrx/currentCompany.svr", {{"sh", b.nsrsbh}})["status"], 200);
  // A block of 'x' bytes has no SQLite header, so reading the database must fail.
  root_.WriteFile("Users/admin/56/Data/data_" + b.nsrsbh + ".db", std::string(4096, 'x'));
  int status = 0;
  Json reply = Get({{"type", "companylist_NoData"}, {"sh_Nodata", b.nsrsbh}}, &status);
  EXPECT_EQ(status, 500);
  // Existing data is answered with 500 too, so the message has to tell the two apart. Only its
  // beginning is compared; rfind with position 0 tests for a prefix.
  EXPECT_EQ(reply["message"].get<std::string>().rfind("检查企业数据失败：", 0), 0u) << reply.dump();
}

TEST_F(CompanyInfoE2E, DeleteRemovesFromTheHostFirst) {
  const DemoCompany &a = companies_[0], &b = companies_[1], &c = companies_[2];
  // Makes the host refuse to delete company c, with this text as the reason; it reappears at the
  // end of the service's 500 message.
  SetHost("DeleteCompany", c.nsrsbh, "企业有未完成的申报");
  Start();
  // Company a becomes the current one, which the service must refuse to delete even when its
  // number comes in lower case.
  ASSERT_EQ(Call("PUT", "/velmora.ktrx/currentCompany.svr", {{"sh", a.nsrsbh}})["status"], 200);
  // The order of the cases matters: b is deleted in the fifth, so the sixth, with the same number,
  // must find nothing.
  ExpectAnswers("DELETE", kPath,
                {
                    {Json::object(), 500, "税号不能为空。"},
                    {{{"sh", AsciiLower(a.nsrsbh)}}, 400, "不能删除当前企业，请切换到其他企业后重试。"},
                    {{{"sh", "91330000NOSUCH001X"}}, 400, "未找到[91330000NOSUCH001X]的企业信息！"},
                    {{{"sh", c.nsrsbh}}, 500, "删除企业失败：企业有未完成的申报"},
                    {{{"sh", b.nsrsbh}}, 200, "删除企业成功。"},
                    {{{"sh", b.nsrsbh}}, 400, "未找到[" + b.nsrsbh + "]的企业信息！"},
                });
  // The refused company is kept everywhere; the deleted one is gone everywhere.
  std::vector<std::string> left = Numbers(Get({{"type", "companylist"}})["data"]["details"]);
  // The remaining companies keep their order, and c is still listed because the host refused.
  EXPECT_EQ(left, (std::vector<std::string>{a.nsrsbh, c.nsrsbh, companies_[3].nsrsbh}));
  // A deletion keeps the row in qy_xxb and sets yxbz to "0". The refused company still has "1", so
  // its row was not touched before the host had agreed.
  EXPECT_EQ(SqlValue("select yxbz from qy_xxb where nsrsbh = '" + c.nsrsbh + "'"), "1");
  EXPECT_EQ(SqlValue("select yxbz from qy_xxb where nsrsbh = '" + b.nsrsbh + "'"), "0");
  // Opens the host's own store, to prove that the deletion reached it and not just the module's
  // database.
  host::CompanyStore store(host::CompanyStore::PathFor(root_.root()));
  host::StoredCompany kept;
  EXPECT_TRUE(store.Get(c.nsrsbh, kept));
  EXPECT_FALSE(store.Get(b.nsrsbh, kept));
}

// The list is kept between requests only while nothing it shows changes: each
// change below shows in the very next list.
TEST_F(CompanyInfoE2E, AListAskedAgainShowsEveryChangeMadeSince) {
  const DemoCompany &a = companies_[0], &b = companies_[1], &c = companies_[2], &d = companies_[3];
  // a is general in 203004 only and b small-scale in 203005 only, so switching the period must
  // change both rows at once.
  Sql("insert into qy_sbzb(nsrsbh, sbssq, appcode, sbzldm, sbzt, sbztmc) values"
      "('" + a.nsrsbh + "', '203004', '56', '10101', '1', '未申报'), ('" + b.nsrsbh + "', '203005', '56', '10102', '1', '未申报')");
  Start();
  auto period = [&](const std::string& sbssq) {
    ASSERT_EQ(Call("PUT", "/velmora.ktrx/taxSbssq.svr", {{"sbsqtype", "M"}, {"sbssq", sbssq}})["status"], 200);
  };
  // Finds a row by number, since positions shift after a deletion. A missing company gives a null
  // value, so the comparisons on it fail instead of crashing.
  auto rowOf = [&](const Json& rows, const std::string& nsrsbh) {
    for (const Json& r : rows)
      if (r["sh"] == nsrsbh) return r;
    return Json();
  };
  period("203004");
  Json rows = Get({{"type", "all"}})["data"]["details"];
  // Two requests with nothing changed between them must agree, whether or not the second is served
  // from the kept list.
  ASSERT_EQ(rows, Get({{"type", "all"}})["data"]["details"]);
  EXPECT_EQ(rowOf(rows, a.nsrsbh)["nsrlx"], "0");
  EXPECT_EQ(rowOf(rows, b.nsrsbh)["nsrlx"], "");

  period("203005");
  rows = Get({{"type", "all"}})["data"]["details"];
  // The old kind has to disappear as well as the new one appear: a goes from "0" to empty while b
  // goes from empty to "1".
  EXPECT_EQ(rowOf(rows, a.nsrsbh)["nsrlx"], "");
  EXPECT_EQ(rowOf(rows, b.nsrsbh)["nsrlx"], "1");

  // The edit goes through the service itself: "memo1" is written to the column the rows show as
  // "bz1".
  ASSERT_EQ(Call("PATCH", WithQuery(kPath, {{"type", "memoEdit"}, {"sh", a.nsrsbh}, {"memo1", "新备注"}}), Json())["status"],
            200);
  rows = Get({{"type", "all"}})["data"]["details"];
  EXPECT_EQ(rowOf(rows, a.nsrsbh)["bz1"], "新备注");

  EXPECT_EQ(rowOf(rows, b.nsrsbh)["sfsmz"], "否");
  // This row is written straight to the database while the host is running, so no request tells
  // the service about it; the next list must notice the change all the same.
  Sql("insert into QY_SMRZXX(nsrsbh, zh, mm) values('" + b.nsrsbh + "', 'zh2', 'secret')");
  rows = Get({{"type", "all"}})["data"]["details"];
  EXPECT_EQ(rowOf(rows, b.nsrsbh)["sfsmz"], "是");

  // Works because no company was made current in this test; the current one could not be deleted.
  ASSERT_EQ(Call("DELETE", WithQuery(kPath, {{"sh", c.nsrsbh}}), Json())["status"], 200);
  rows = Get({{"type", "all"}})["data"]["details"];
  EXPECT_EQ(Numbers(rows), (std::vector<std::string>{a.nsrsbh, b.nsrsbh, d.nsrsbh}));

  // Another selection is its own list; the whole list comes back as it was.
  EXPECT_EQ(Numbers(Get({{"type", d.qymc}})["data"]["details"]), std::vector<std::string>{d.nsrsbh});
  // Compares with the list taken before the name search, so a kept result of one selection must
  // not be answered for another.
  EXPECT_EQ(Get({{"type", "all"}})["data"]["details"], rows);
}

}  // namespace
}  // namespace ktrx::testing

#include "datamgr/tax_burden_manager.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "datamgr/company_info_manager.h"
#include "datamgr/info_adapters.h"
#include "util/json_io.h"

namespace ktrx {

TTaxBurdenManager::TTaxBurdenManager(Env* env) : TDataManager("TTaxBurdenManager", env) {}
TTaxBurdenManager::~TTaxBurdenManager() = default;

int32_t TTaxBurdenManager::Entries(const std::string& nsrsbhs, const std::string& option,
                                   const std::function<void(Rows&)>& use) {
  return Guard("Query", [&] {
    SqlCondition c{"select   a.nsrsbh  ,a.szdm  ,a.mbsfl  ,b.yxbz  ,strftime('%Y-%m-%d %H:%M:%S',a.gxsj) as gxsj from "
                   "qy_sfb a left join qy_xxb b on a.nsrsbh=b.nsrsbh where ((b.yxbz is null) or (b.yxbz='1')) ",
                   {}};
    c = AddInCondition(c, "a.nsrsbh", nsrsbhs);
    c.text += " order by a.nsrsbh";
    ComPtr<IDBDataSet> ds;
    if (!OpenQuery(c.text, c.params, ds, SqlForm::kLine)) return -1;
    // The companies of the numbers (all for none) that the option's filter keeps,
    // three entries each.
    std::vector<std::string> numbers;
    TCompanyInfoManager companies(&env());
    if (companies.QueryNumbers(nsrsbhs, option, numbers) != 0) {
      std::string message;
      companies.ErrorInfo()->GetMessage(message);
      throw std::runtime_error("加载企业信息失败：" + message);
    }
    Rows entries;
    for (const std::string& n : numbers)
      for (const char* szdm : {"001", "002", "sfpltx"})
        entries.push_back(Row{{"nsrsbh", n}, {"szdm", szdm}, {"mbsfl", ""}, {"gxsj", ""}});
    for (; !ds->Eof(); ds->Next()) {
      std::string n = ds->AsString("nsrsbh"), k = ds->AsString("szdm");
      for (Row& e : entries)
        if (e["nsrsbh"] == n && e["szdm"] == k) {
          e["mbsfl"] = ds->AsString("mbsfl");
          e["gxsj"] = ds->AsString("gxsj");
          break;
        }
    }
    use(entries);
    return 0;
  });
}

int32_t TTaxBurdenManager::QueryRows(Rows& entries, const std::string& nsrsbhs) {
  entries.clear();
  return Entries(nsrsbhs, "", [&](Rows& built) { entries = std::move(built); });
}

int32_t TTaxBurdenManager::Query(ITaxBurdenInfoList* list, const std::string& nsrsbhs, const std::string& option) {
  return Entries(nsrsbhs, option, [&](Rows& built) {
    for (const Row& e : built) AppendItem(list, e);
  });
}

int32_t TTaxBurdenManager::UpdateRow(const Row& info) {
  return Guard("Update", [&] {
    CheckParamNotEmpty(Field(info, "nsrsbh"), "NSRSBH", true);
    CheckParamNotEmpty(Field(info, "szdm"), "SBZLDM", true);
    std::string rate = Field(info, "mbsfl");
    DBParams p = {Pos(Field(info, "nsrsbh")), Pos(Field(info, "szdm"))};
    if (rate.empty()) p.push_back(Pos(std::monostate{}));
    else p.push_back(Pos(rate));
    return ExecSql("replace into QY_SFB(  nsrsbh  ,SZDM  ,MBSFL  ,gxsj)values(  ?  ,?  ,?  ,datetime('now','localtime'))",
                   p, SqlForm::kLine)
               ? 0
               : -1;
  });
}

int32_t TTaxBurdenManager::Update(ITaxBurdenInfo* info) {
  return UpdateRow(ReadObject(info, {"nsrsbh", "szdm", "mbsfl"}));
}

int32_t TTaxBurdenManager::UpdateList(ITaxBurdenInfoList* list, ProgressProc progress, bool useTrans) {
  int32_t n = list ? list->Count() : 0;
  return SaveList("Update", n, progress, useTrans, [&](int32_t i) {
    return UpdateRow(ReadObject(list->Items(i).get(), {"nsrsbh", "szdm", "mbsfl"}));
  });
}

int32_t TTaxBurdenManager::QueryHysfl(std::string& result, const std::string& hydm) {
  return Guard("QueryHysfl", [&] {
    namespace fs = std::filesystem;
    std::lock_guard lock(doc_mu_);
    if (!doc_) {
      std::string file = env().AppFolder() + "configs/hydm.xml";
      if (!fs::is_regular_file(file)) return -1;
      auto doc = std::make_unique<pugi::xml_document>();
      if (!doc->load_file(file.c_str())) throw std::runtime_error("行业税负率文件解析失败：" + file);
      doc_ = std::move(doc);
      doc_file_ = file;
    }
    std::vector<CompanyBrief> companies = env().Companies();
    pugi::xml_node root = doc_->document_element();
    if (!root.child("hyxx") || companies.empty()) return -1;
    std::set<std::string> codes;
    if (!hydm.empty()) codes.insert(hydm);
    else
      for (const CompanyBrief& c : companies) codes.insert(c.hydm);
    auto modified = [](const pugi::xml_node& n, const char* cur, const char* old) {
      std::string o = n.attribute(old).value();
      return !o.empty() && o != n.attribute(cur).value() ? "1" : "0";
    };
    nlohmann::ordered_json details = nlohmann::ordered_json::array();
    for (const pugi::xml_node& n : root.children("hyxx")) {
      if (!codes.count(n.attribute("dm").value())) continue;
      details.push_back({{"hydm", n.attribute("dm").value()},
                         {"hymc", n.attribute("mc").value()},
                         {"sfl_b1004", n.attribute("sfl_B1004").value()},
                         {"sfl_b1001", n.attribute("sfl_B1001").value()},
                         {"modified_b1004", modified(n, "sfl_B1004", "sfl_B1004_old")},
                         {"modified_b1001", modified(n, "sfl_B1001", "sfl_B1001_old")}});
    }
    struct stat st{};
    std::tm tm = LocalTime(::stat(doc_file_.c_str(), &st) == 0 ? Env::Clock::from_time_t(st.st_mtime) : env().Now());
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
    nlohmann::ordered_json out = {{"details", details}, {"DateTime", date}};
    result = DumpJson(out);
    return 0;
  });
}

int32_t TTaxBurdenManager::QuerySfpltx(const std::string& nsrsbh, std::string& value) {
  return Guard("QuerySfpltx", [&] {
    ComPtr<IDBDataSet> ds;
    std::string sql = "select  a.mbsfl from qy_sfb a where a.SZDM ='sfpltx' and a.nsrsbh =?";
    if (!OpenQuery(sql, {Pos(nsrsbh)}, ds, SqlForm::kLine)) return -1;
    if (!ds->Eof()) value = ds->AsString("mbsfl");
    return 0;
  });
}

}  // namespace ktrx

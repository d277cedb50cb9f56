#include "datamgr/db_update.h"

#include <filesystem>
#include <vector>

#include <pugixml.hpp>

#include "datamgr/conditions.h"
#include "datamgr/manager_context.h"
#include "frame/log.h"
#include "util/encoding.h"

namespace ktrx {
namespace {

bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::vector<std::string> Parts(const std::string& v) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (true) {
    size_t j = v.find('.', i);
    parts.push_back(Trim(v.substr(i, j == std::string::npos ? std::string::npos : j - i)));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return parts;
}

int ComparePart(const std::string& a, const std::string& b) {
  if (IsNumber(a) && IsNumber(b)) {
    std::string x = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    std::string y = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y) < 0 ? -1 : x == y ? 0 : 1;
  }
  int c = AsciiLower(a).compare(AsciiLower(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

int CompareVersions(const std::string& a, const std::string& b) {
  std::vector<std::string> x = Parts(a), y = Parts(b);
  for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    std::string p = i < x.size() ? x[i] : "0", q = i < y.size() ? y[i] : "0";
    if (int c = ComparePart(p, q)) return c;
  }
  return 0;
}

TDbUpdate::TDbUpdate(ComPtr<IDBConnection> db)
    : TDbUpdate(std::move(db), DataManagerContext().configFolder() + "Scripts_update.app") {}

TDbUpdate::TDbUpdate(ComPtr<IDBConnection> db, const std::string& scriptFile) : db_(std::move(db)) {
  if (!std::filesystem::is_regular_file(scriptFile)) return;
  auto doc = std::make_unique<pugi::xml_document>();
  pugi::xml_parse_result r = doc->load_file(scriptFile.c_str());
  if (r) doc_ = std::move(doc);
  else LogError("数据库升级脚本解析失败：" + scriptFile + " " + r.description());
}

TDbUpdate::~TDbUpdate() = default;

void TDbUpdate::Execute(const std::string& version, std::string& message) {
  if (!doc_) {
    message = "OK";
    return;
  }
  MethodTrace trace("TDbUpdate.Execute");
  LogMsg("TDbUpdate.Execute开始，CurVersion:" + version);
  bool inTrans = false;
  try {
    std::string historyText, fromVersion;
    if (!db_->ReadSetting("VersionHistory", historyText) || !db_->ReadSetting("VERSION", fromVersion)) {
      std::string e;
      db_->GetLastError(e);
      throw std::runtime_error("读取数据库版本失败：" + e);
    }
    std::vector<std::string> history;
    for (const std::string& v : SplitToList(historyText, ","))
      if (!Trim(v).empty()) history.push_back(Trim(v));
    auto applied = [&](const std::string& v) {
      for (const std::string& h : history)
        if (CompareVersions(h, v) == 0) return true;
      return false;
    };
    for (const pugi::xml_node& group : doc_->document_element().children()) {
      if (group.type() != pugi::node_element || !EqualsIgnoreCase(group.name(), "scripts")) continue;
      std::string gv = group.attribute("version").value();
      if (CompareVersions(gv, version) > 0) break;
      if (applied(gv)) continue;
      if (!db_->BeginTrans()) {
        std::string e;
        db_->GetLastError(e);
        throw std::runtime_error(e);
      }
      inTrans = true;
      for (const pugi::xml_node& sql : group.children()) {
        if (sql.type() != pugi::node_element || !EqualsIgnoreCase(sql.name(), "sql")) continue;
        std::string text = sql.text().get(), check = Trim(sql.attribute("check").value());
        if (!check.empty()) {
          ComPtr<IDBDataSet> ds;
          if (db_->OpenQuery(check, ds) && ds && ds->RecordCount() > 0) {
            LogMsg(Format("数据库脚本[%s]执行成功，sql[%s]不需要执行。", gv, text));
            continue;
          }
        }
        if (Trim(text).empty()) continue;
        bool ok = db_->ExecScript(text);
        std::string e;
        db_->GetLastError(e);
        if (!ok && !EqualsIgnoreCase(sql.attribute("allowfail").value(), "true")) {
          LogError(Format("数据库脚本执行失败[%s]：%s", gv, e));
          db_->RollbackTrans();
          inTrans = false;
          message = Format("数据库从版本[%s]升级到版本[%s]失败，请与支持单位联系。", fromVersion, gv);
          return;
        }
        LogMsg(Format("数据库脚本[%s]执行结束，返回信息：%s", gv, e));
      }
      history.push_back(gv);
      std::string joined;
      for (const std::string& h : history) joined += (joined.empty() ? "" : ",") + h;
      if (!db_->WriteSetting("VersionHistory", joined) || !db_->CommitTrans()) {
        std::string e;
        db_->GetLastError(e);
        throw std::runtime_error("记录数据库版本失败：" + e);
      }
      inTrans = false;
    }
    message = "OK";
  } catch (const std::exception& e) {
    if (inTrans) db_->RollbackTrans();
    LogError(std::string("[TDbUpdate.Execute]") + e.what());
    message = e.what();
  }
}

}  // namespace ktrx

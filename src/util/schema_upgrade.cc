/*
 * Brings a database up to a schema version by running the script groups its history does not list
 * yet. UpgradeToModuleVersion loads the script and passes it to RunSchemaUpgrade, which commits
 * group by group and reports through message; only the exact text "OK" lets "VERSION" be written
 * afterwards. CompareVersions decides both where the run ends and which groups count as applied,
 * so "1" and "1.0" are the same version to the history.
 */
#include "util/schema_upgrade.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include <pugixml.hpp>

#include "ktrx/format.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Gives at least one part, and empty parts are kept: "1..2" gives "1", "" and "2".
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
    // Without leading zeros the longer number is the larger one, and equal lengths compare as
    // text, so no number of digits can overflow: "10" beats "9" by length. "000" becomes empty and
    // equals "0".
    std::string x = a.substr(std::min(a.find_first_not_of('0'), a.size()));
    std::string y = b.substr(std::min(b.find_first_not_of('0'), b.size()));
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y) < 0 ? -1 : x == y ? 0 : 1;
  }
  // One part that is no number makes both compare as text, so "10a" comes before "9".
  int c = AsciiLower(a).compare(AsciiLower(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string LastError(IDBConnection& db) {
  std::string e;
  db.GetLastError(e);
  return e;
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

void RunSchemaUpgrade(IDBConnection& db, const pugi::xml_document& script, const std::string& version,
                      std::string& message, const UpgradeLog& log) {
  // Tells the catch block whether a transaction is open; it must change with every begin, commit
  // and rollback.
  bool inTrans = false;
  try {
    std::string historyText, fromVersion;
    if (!db.ReadSetting("VersionHistory", historyText) || !db.ReadSetting("VERSION", fromVersion))
      throw std::runtime_error("读取数据库版本失败：" + LastError(db));
    std::vector<std::string> history;
    for (const std::string& v : SplitToList(historyText, ","))
      if (!Trim(v).empty()) history.push_back(Trim(v));
    // Sees history as it grows, so a second group with the same version in one script is skipped
    // once the first has been committed.
    auto applied = [&](const std::string& v) {
      for (const std::string& h : history)
        if (CompareVersions(h, v) == 0) return true;
      return false;
    };
    for (const pugi::xml_node& group : script.document_element().children()) {
      if (group.type() != pugi::node_element || !EqualsIgnoreCase(group.name(), "scripts")) continue;
      std::string gv = group.attribute("version").value();
      // This ends the run rather than skipping one group, so the script must list versions in
      // rising order: with 1.0, 1.2, 1.1 and a target of 1.1, the last group is never reached.
      if (CompareVersions(gv, version) > 0) break;
      if (applied(gv)) continue;
      // A version the history cannot hold (none, or one with the list's ",") would
      // run its group again at every start: such a script stops here.
      if (Trim(gv).empty() || gv.find(',') != std::string::npos) {
        log(true, Format("数据库脚本版本号[%s]无效。", gv));
        message = Format("数据库从版本[%s]升级到版本[%s]失败，请与支持单位联系。", fromVersion, gv);
        return;
      }
      if (!db.BeginTrans()) throw std::runtime_error(LastError(db));
      inTrans = true;
      for (const pugi::xml_node& sql : group.children()) {
        if (sql.type() != pugi::node_element || !EqualsIgnoreCase(sql.name(), "sql")) continue;
        std::string text = sql.text().get(), check = Trim(sql.attribute("check").value());
        if (!check.empty()) {
          ComPtr<IDBDataSet> ds;
          // A row means the statement's work is already there. A check query that fails counts as
          // no row, and the statement runs.
          if (db.OpenQuery(check, ds) && ds && ds->RecordCount() > 0) {
            log(false, Format("数据库脚本[%s]执行成功，sql[%s]不需要执行。", gv, text));
            continue;
          }
        }
        if (Trim(text).empty()) continue;
        bool ok = db.ExecScript(text);
        std::string e = LastError(db);
        // With allowfail="true" a failure is only logged, and the group goes on in the same
        // transaction.
        if (!ok && !EqualsIgnoreCase(sql.attribute("allowfail").value(), "true")) {
          log(true, Format("数据库脚本执行失败[%s]：%s", gv, e));
          db.RollbackTrans();
          // Groups committed earlier in this run stay applied; only the current one is undone.
          inTrans = false;
          message = Format("数据库从版本[%s]升级到版本[%s]失败，请与支持单位联系。", fromVersion, gv);
          return;
        }
        log(false, Format("数据库脚本[%s]执行结束，返回信息：%s", gv, e));
      }
      history.push_back(gv);
      std::string joined;
      for (const std::string& h : history) joined += (joined.empty() ? "" : ",") + h;
      // Written before the commit, so the group and its history entry are kept or lost together.
      // If either call fails, inTrans is still true and the catch block rolls back.
      if (!db.WriteSetting("VersionHistory", joined) || !db.CommitTrans())
        throw std::runtime_error("记录数据库版本失败：" + LastError(db));
      inTrans = false;
    }
    message = "OK";
  } catch (const std::exception& e) {
    if (inTrans) db.RollbackTrans();
    log(true, std::string("[TDbUpdate.Execute]") + e.what());
    message = e.what();
  }
}

bool UpgradeToModuleVersion(IDBConnection& db, const std::string& scriptFile, std::string& message,
                            const UpgradeLog& log) {
  message = "OK";
  std::error_code ec;
  // Leaves before "VERSION" is written. The ec overload reports a file system error as false
  // instead of throwing.
  if (!std::filesystem::is_regular_file(scriptFile, ec)) return true;
  pugi::xml_document doc;
  if (pugi::xml_parse_result r = doc.load_file(scriptFile.c_str()); !r) {
    message = "数据库升级脚本解析失败：" + scriptFile + " " + r.description();
    return false;
  }
  log(false, std::string("TDbUpdate.Execute开始，CurVersion:") + kModuleVersion);
  RunSchemaUpgrade(db, doc, kModuleVersion, message, log);
  if (message != "OK") return false;
  // If this fails, the groups are already in the history, so the next run skips them and tries
  // only this step again.
  if (!db.WriteSetting("VERSION", kModuleVersion)) {
    message = "记录数据库版本失败：" + LastError(db);
    return false;
  }
  return true;
}

}  // namespace ktrx

#include "datamgr/db_import.h"

#include <chrono>
#include <filesystem>

#include <pugixml.hpp>

#include "datamgr/company_databases.h"
#include "datamgr/conditions.h"
#include "frame/env.h"
#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/host/platform_manager.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace fs = std::filesystem;
namespace {

// The source password of the connections the import opens; a setting whose
// default is the product's.
constexpr const char* kDefaultSourcePassword = "Kx7mPq2w";

std::string Quote(const std::string& name) { return "\"" + StrReplace(name, "\"", "\"\"") + "\""; }

std::vector<std::string> Tables(IDBConnection* con) {
  ComPtr<IDBDataSet> ds;
  std::vector<std::string> out;
  if (!con->OpenQuery("select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by rowid",
                      ds) ||
      !ds) {
    std::string e;
    con->GetLastError(e);
    throw std::runtime_error(e);
  }
  for (; !ds->Eof(); ds->Next()) out.push_back(ds->AsString("name"));
  return out;
}

// The catalogue's spelling of a name, or empty.
std::string Find(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (EqualsIgnoreCase(n, name)) return n;
  return {};
}

std::vector<std::string> Columns(IDBConnection* con, const std::string& table) {
  ComPtr<IDBDataSet> ds;
  std::vector<std::string> out;
  if (con->OpenQueryParams("select name from pragma_table_info(?) order by cid", {{"", table}}, ds) && ds)
    for (; !ds->Eof(); ds->Next()) out.push_back(ds->AsString("name"));
  return out;
}

std::string Joined(const std::vector<std::string>& items, const std::string& sep) {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : sep) + s;
  return out;
}

}  // namespace

TDataImport& TDataImport::Instance() {
  static TDataImport* instance = new TDataImport;  // kept until the module unloads
  return *instance;
}

TDataImport::TDataImport() {
  registry = []() -> ComPtr<IDBMechanisms> { return GetAppContext()->GetDBMechanisms(); };
  destination = [](const std::string& appCode, const std::string& key,
                   const std::string& name) -> ComPtr<IDBMechanism> {
    ComPtr<IDBMechanismList> list;
    GetAppContext()->GetCompanyMechanisms(appCode, key, list);
    for (int32_t i = 0, n = list ? list->Count() : 0; i < n; ++i) {
      ComPtr<IDBMechanism> m = list->Item(i);
      if (m && (EqualsIgnoreCase(m->GetName(), name) || EqualsIgnoreCase(m->GetName(), name + "_" + key))) return m;
    }
    return nullptr;
  };
  subAppFolder = [](const std::string& code) { return GetPlatformManager()->GetSubAppPath(code); };
}

void TDataImport::Fail(const std::string& text) {
  LogError(text);
  last_error_ += (last_error_.empty() ? "" : "\r\n") + text;
}

void TDataImport::SetConn(const std::string& appCode, const std::string& key, const std::string& destDbName,
                          const std::string& sourceFile, const std::string& list, int32_t dbKind) {
  RunFrame({.method = "TDataImport.SetConn", .log = FrameLog::kNone}, [&] {
    app_code_ = appCode;
    key_ = key;
    dest_db_name_ = destDbName;
    source_file_ = sourceFile;
    last_error_.clear();
    list_ = SplitToList(list, ";");
    source_ = nullptr;
    dest_ = nullptr;
    source_name_ = appCode + "_" + fs::path(StrReplace(sourceFile, "\\", "/")).filename().string();
    script_file_ = Format("%sconfig/%s_DBScripts.xml", subAppFolder(appCode), appCode);
    if (dbKind == 2) return;
    source_ = CreateConnection(dbKind, source_name_, sourceFile);
    dest_ = destination(appCode, key, destDbName);
    if (!dest_) Fail(Format("[%s]系统[%s]企业的目标数据库连接[%s]不存在。", appCode, key, destDbName));
  }, [&](const std::string& text) { Fail("[TDataImport.SetConn] 异常. " + text); });
}

ComPtr<IDBMechanism> TDataImport::CreateConnection(int32_t kind, const std::string& name, const std::string& file) {
  std::string password = CurrentEnv().SysConfig("DataImport", "SourcePassword", kDefaultSourcePassword);
  bool sqlite = kind == 0;
  std::string kindName = sqlite ? "SQLITE" : "ADO", type = sqlite ? "SQLITE3" : "MSACCESS";
  std::string text = sqlite ? "Provider=wxsqlite3.dll;Data Source=%LOCALDB%;Username=;Password=" + password + ";"
                            : "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%LOCALDB%;Persist Security Info=False;"
                              "Jet OLEDB:Database Password=" + password + ";";
  ComPtr<IDBMechanisms> reg = registry();
  ComPtr<IDBMechanisms2> reg2 = reg ? reg.As<IDBMechanisms2>() : nullptr;
  if (!reg2) throw std::runtime_error("数据库访问组件版本过低，请进行升级。");
  if (ComPtr<IDBMechanism> m = reg2->Find(name)) {
    m->Disconnect();
    m->SetDatabaseFile(file);
    return m;
  }
  ComPtr<IDBMechanism> m = reg2->NewMechanism(kindName);
  if (!m) throw std::runtime_error(Format("[%s]连接的连接类型[%s]不支持。", name, kindName));
  reg2->Add(name, m.get());
  m->SetSubSystemPath(CurrentEnv().AppFolder());
  m->SetConnectionType(kindName);
  m->SetSetting("TYPE", type);
  m->SetDatabaseFile(file);
  m->SetConnectionText(text);
  m->SetUserName("");
  m->SetPassword(password);
  return m;
}

bool TDataImport::GetAllScriptsFromXML(const std::string& file, const std::string& destDbName, Scripts& scripts,
                                       std::string& error) {
  pugi::xml_document doc;
  if (pugi::xml_parse_result r = doc.load_file(file.c_str()); !r) {
    error = Format("迁移脚本[%s]解析失败：%s", file, std::string(r.description()));
    return false;
  }
  for (pugi::xml_node subapp : doc.child("root").child("scripts").children("subapp")) {
    if (!EqualsIgnoreCase(subapp.attribute("dbname").value(), destDbName)) continue;
    std::string when = Trim(subapp.attribute("execTime").value());
    if (when.empty()) when = "insert";
    bool onDest = subapp.attribute("execOnDestConn").as_int(0) != 0;
    std::vector<std::string>* list = nullptr;
    bool inserts = false;
    if (EqualsIgnoreCase(when, "beforeInsert")) list = onDest ? &scripts.beforeOnDest : &scripts.beforeOnSource;
    else if (EqualsIgnoreCase(when, "afterInsert")) list = onDest ? &scripts.afterOnDest : &scripts.afterOnSource;
    else if (EqualsIgnoreCase(when, "insert")) inserts = !onDest;
    for (pugi::xml_node s : subapp.children("script")) {
      std::string table = Trim(s.attribute("tablename").value()), sql = Trim(s.child_value());
      if (list) list->push_back(sql);
      else if (inserts) scripts.inserts.emplace_back(table, sql);
    }
  }
  return true;
}

void TDataImport::AddSqlNotInScripts(const std::vector<std::string>& sourceTables, Scripts& scripts) {
  for (const std::string& t : sourceTables) {
    bool named = false;
    for (const auto& [table, sql] : scripts.inserts) named = named || EqualsIgnoreCase(table, t);
    if (!named) scripts.inserts.emplace_back(t, "select * from " + Quote(t));
  }
}

bool TDataImport::ImportData() {
  MethodTrace trace("TDataImport.ImportData");
  ComPtr<IDBMechanism> source = source_, dest = dest_;
  struct Release {
    TDataImport* self;
    ~Release() {
      // The source connection is the import's own; the destination belongs to the
      // company and stays open for it.
      if (self->source_) self->source_->Disconnect();
      self->dest_ = nullptr;
    }
  } release{this};
  try {
    std::error_code ec;
    if (app_code_ == "99" && !fs::exists(script_file_, ec)) {
      std::string code = CurrentEnv().SysConfig("individuation", "SBSubappCode", "56");
      std::string from = StrReplace(script_file_, "QSHSQJ", code == "56" ? "SSXXCJ" : "GDDZSB");
      if (from != script_file_ && fs::exists(from, ec)) {
        fs::create_directories(fs::path(script_file_).parent_path(), ec);
        fs::copy_file(from, script_file_, fs::copy_options::overwrite_existing, ec);
        if (ec) LogErrorFmt("复制迁移脚本%s失败：%s", from, ec.message());
      }
    }
    if (!fs::exists(script_file_, ec)) {
      Fail(Format("迁移脚本不存在：%s", script_file_));
      return false;
    }
    if (source && !fs::is_regular_file(source_file_, ec)) {
      Fail(source_file_ + "不存在。");
      return false;
    }
    if (!source || !dest) {
      if (last_error_.empty()) Fail("导入数据的连接未设置。");
      return false;
    }
    ComPtr<IDBConnection> src = source->GetConnection();
    if (!src) {
      std::string e;
      source->GetLastError(e);
      Fail(Format("无法打开源数据库%s：%s", source_file_, e));
      return false;
    }
    ComPtr<IDBConnection> dst = dest->GetConnection();
    if (!dst) {
      std::string e;
      dest->GetLastError(e);
      Fail(Format("无法打开目标数据库%s：%s", dest->GetDatabaseFile(), e));
      return false;
    }
    last_error_.clear();
    try {
      source_tables_ = Tables(src.get());
    } catch (const std::exception& e) {
      Fail(std::string("获取所有数据表列表异常：") + e.what());
      return false;
    }
    Scripts scripts;
    std::string error;
    if (!GetAllScriptsFromXML(script_file_, dest_db_name_, scripts, error)) {
      Fail(error);
      return false;
    }
    AddSqlNotInScripts(source_tables_, scripts);
    return DoImport(src.get(), dst.get(), scripts) && last_error_.empty();
  } catch (const std::exception& e) {
    Fail(std::string("[TDataImport.ImportData] 异常. ") + e.what());
    return false;
  }
}

void TDataImport::DoExecSQL(const std::vector<std::string>& sqls, IDBConnection* con, const std::string& name) {
  for (const std::string& sql : sqls) {
    if (sql.empty() || con->ExecSQL(sql, {})) continue;
    std::string e;
    con->GetLastError(e);
    Fail(Format("在%s库上执行SQL失败. SQL: %s. 错误信息: %s", name, sql, e));
  }
}

bool TDataImport::DoImport(IDBConnection* source, IDBConnection* dest, const Scripts& scripts) {
  auto start = std::chrono::steady_clock::now();
  DoExecSQL(scripts.beforeOnSource, source, source_name_);
  if (!dest->BeginTrans()) {
    std::string e;
    dest->GetLastError(e);
    Fail("DoImport 执行目标库脚本异常. " + e);
    return false;
  }
  try {
    DoExecSQL(scripts.beforeOnDest, dest, dest_db_name_);
    for (const auto& [table, sql] : scripts.inserts) {
      if (sql.empty()) continue;
      ImportTableWithSQL(source, dest, table, sql);
      if (onStep) onStep("table:" + table);
    }
    DoExecSQL(scripts.afterOnDest, dest, dest_db_name_);
    if (onStep) onStep("commit");
    if (!dest->CommitTrans()) {
      std::string e;
      dest->GetLastError(e);
      dest->RollbackTrans();
      Fail("DoImport 执行目标库脚本异常. " + e);
      return false;
    }
    if (onStep) onStep("committed");
  } catch (const std::exception& e) {
    dest->RollbackTrans();
    Fail(std::string("DoImport 执行目标库脚本异常. ") + e.what());
    return false;
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  LogMsgFmt("导入 %s 耗时：%d", dest_db_name_, int64_t(ms));
  DoExecSQL(scripts.afterOnSource, source, source_name_);
  return true;
}

void TDataImport::ImportTableWithSQL(IDBConnection* source, IDBConnection* dest, const std::string& table,
                                     const std::string& sql) {
  try {
    std::string srcTable = Find(source_tables_, table);
    if (srcTable.empty()) {
      LogMsgFmt("源库上不存在表 %s. 忽略当前的迁移脚本 %s .", table, sql);
      return;
    }
    std::string dstTable = Find(Tables(dest), table);
    if (dstTable.empty()) {
      LogMsgFmt("目标库上不存在表 %s. 忽略当前的迁移脚本 %s .", table, sql);
      return;
    }
    std::vector<std::string> dstColumns = Columns(dest, dstTable);
    LogMsgFmt("---> 表 %s 结构: %s", dstTable, Joined(dstColumns, ", "));
    ComPtr<IDBDataSet> ds;
    if (!source->OpenReadOnlyQuery(sql, {}, ds) || !ds) {
      std::string e;
      source->GetLastError(e);
      Fail(Format("在%s库上执行SQL失败. SQL: %s. 错误信息: %s", source_name_, sql, e));
      return;
    }
    std::vector<std::string> fields, names;
    for (int32_t i = 0; i < ds->FieldCount(); ++i) {
      std::string column = Find(dstColumns, ds->FieldName(i));
      if (column.empty()) {
        LogMsgFmt("目标库表 %s 中没有字段 %s，不导入该字段。", dstTable, ds->FieldName(i));
        continue;
      }
      fields.push_back(ds->FieldName(i));
      names.push_back(Quote(column));
    }
    if (fields.empty()) return;
    std::string insert = Format("INSERT INTO %s (%s) VALUES (%s)", Quote(dstTable), Joined(names, ", "),
                                Joined(std::vector<std::string>(names.size(), "?"), ", "));
    if (!dest->BeginTrans()) {
      std::string e;
      dest->GetLastError(e);
      Fail(Format("插入记录失败. %s. 当前税号：%s. DBFile: %s. SQL: %s. ", e, key_, source_file_, insert));
      return;
    }
    int64_t failed = 0;
    DBParams row(fields.size());
    for (; !ds->Eof(); ds->Next()) {
      for (size_t i = 0; i < fields.size(); ++i)
        row[i].value = ds->IsNull(fields[i]) ? DBValue() : ds->Value(fields[i]);
      if (dest->ExecSQL(insert, row)) continue;
      std::string e;
      dest->GetLastError(e);
      if (++failed <= 20)
        LogErrorFmt("插入记录失败. %s. 当前税号：%s. DBFile: %s. SQL: %s. FDstConn.LastError: %s", e, key_,
                    source_file_, insert, e);
    }
    if (!dest->CommitTrans()) {
      std::string e;
      dest->GetLastError(e);
      dest->RollbackTrans();
      Fail(Format("插入记录失败. %s. 当前税号：%s. DBFile: %s. SQL: %s. ", e, key_, source_file_, insert));
      return;
    }
    if (failed) Fail(Format("表 %s 有%d条记录插入失败。", dstTable, failed));
  } catch (const std::exception& e) {
    Fail(std::string("[TDataImport.ImportTableWithSQL] 异常. ") + e.what());
  }
}

}  // namespace ktrx

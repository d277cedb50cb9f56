// The business database step: for each sub-system of a company, the connections
// its database configuration declares — file names and placeholders resolved, a
// missing company database copied from its template — registered with the
// application context and the host.
#include <filesystem>

#include "app/app_manager.h"
#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/config.h"
#include "ktrx/host/business_globals.h"
#include "ktrx/host/list_service.h"
#include "ktrx/host/module_lib.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace fs = std::filesystem;

namespace {


// Returns true only when this call made the copy. With skip_existing, a target that is already
// there is left untouched, yet copy_file answers false and the call is logged as failed. The error
// of create_directories is not checked by itself: without the folder the copy fails too.
bool CopyFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::create_directories(fs::path(to).parent_path(), ec);
  if (!fs::copy_file(from, to, fs::copy_options::skip_existing, ec) || ec) {
    LogErrorFmt("从%s复制%s失败", from, to);
    return false;
  }
  return true;
}

}  // namespace

// The connection handler is installed first, so it is in place even when no company is current.
// The result of preparing the current company is dropped: a database that can't be prepared does
// not stop the start-up.
int32_t TKTRXAppManager::DoInitBusinessDB() {
  return Frame("DoInitBusinessDB", [&] {
    InstallConnectionHandler();
    std::string sh = GetAppContext()->GetNsrsbh();
    if (!sh.empty()) PrepareCompanyDatabases(sh);
    return 0;
  });
}

int32_t TKTRXAppManager::PrepareCompanyDatabases(const std::string& nsrsbh) {
  return Frame("PrepareCompanyDatabases", [&] {
    // The number becomes part of file names.
    if (!IsValidTaxNumber(nsrsbh)) {
      // Refused before a path is built or a file touched.
      FailStep(Format("纳税人识别号[%s]格式不正确，未准备企业数据库。", nsrsbh));
      return -1;
    }
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    ComPtr<IBusinessGlobals> globals = GetService<IBusinessGlobals>(HostServiceUrl("BusinessGlobals.svr"));
    ComPtr<IKTRXSysConfig> sys = GetSysConfig();
    std::string autoCopy = sys->ReadValue("individuation", "AutoCopyDBApps", "");
    std::string missing;
    for (const std::string& code : GetPlatCompanyManager()->GetCompanySubApps(nsrsbh)) {
      SubSystemDBConfig config;
      std::string error;
      if (!ReadSubSystemDBConfig(code, config, error)) {
        // A sub-system whose configuration can't be read is skipped; the others are still
        // prepared.
        LogError(error);
        continue;
      }
      // Passing ec makes fs::exists answer false instead of throwing, so a path that can't be
      // examined counts as missing.
      std::error_code ec;
      std::string userFolder = GetSubAppUserPath(code);
      for (const DBConfigEntry& e : config.entries) {
        std::string type = e.connectionType, source, text;
        if (type == "23") {
          JetConnection jet = JetConnectionOf(e, userFolder, nsrsbh);
          source = jet.dataSource;
          text = jet.text;
        } else if (EqualsIgnoreCase(type, "SQLITE3") || EqualsIgnoreCase(type, "SQLITE")) {
          source = e.dataSource;
          text = e.connectionText;
        } else {
          LogErrorFmt("[%s]系统的[%s]连接的连接类型[%s]不支持。", code, e.name, type);
          continue;
        }
        // The template and the company's file: "_template" or "_<nsrsbh>" before the
        // extension of the resolved data source.
        std::string templ = CompanyDataSourcePath(source, userFolder, "template");
        std::string company = CompanyDataSourcePath(source, userFolder, nsrsbh);
        // A missing template is only logged: a company file that already exists is still
        // registered below.
        if (!fs::exists(templ, ec)) LogErrorFmt("[%s]系统的[%s]连接的模板数据库文件不存在：%s", code, e.name, templ);
        if (!fs::exists(company, ec) && ListHas(autoCopy, code) && fs::exists(templ, ec)) {
          LogErrorFmt("[%s]系统的[%s]连接的[%s]企业数据库文件不存在：%s,系统自动复制。", code, e.name, nsrsbh, company);
          // In SQLite's write-ahead mode, committed pages may still sit in the -wal file, so
          // copying the main file alone could lose them. The companions are copied only after the
          // main file was.
          if (CopyFile(templ, company) && type != "23")
            for (const char* companion : {"-shm", "-wal"})
              if (fs::exists(templ + companion, ec)) CopyFile(templ + companion, company + companion);
          if (code == "99" && globals->UpgradeDefaultDatabase(code, "99910-07", error) != 0) LogError("升级汇算清缴默认库失败。");
        }
        // Tested again because the copy above may just have created the file. If it is still
        // missing, this entry is left unregistered and the loop goes on to the next.
        if (!fs::exists(company, ec)) {
          LogErrorFmt("[%s]系统的[%s]连接的[%s]企业数据库文件不存在：%s", code, e.name, nsrsbh, company);
          missing += (missing.empty() ? "" : "\r\n") + Format("【%s】的申报数据库不存在：%s。", code, company);
          continue;
        }
        // Reached only with an existing company file. The same c.Key() is stored in the row and
        // indexes it in the context's table, so a change to how the key is formed affects both.
        BusinessConnection c{code, e.name, type, text, company, nsrsbh};
        globals->RegisterConnection(c);
        AddEntryToDBService(*ctx, code, nsrsbh, company, config, e);
        ComPtr<INamedValues> row = GetListService()->NewNamedValues(kListKindKeyed);
        row->SetValue("AppCode", code);
        row->SetValue("ConnName", e.name);
        row->SetValue("ConnType", type);
        row->SetValue("DbFile", company);
        row->SetValue("Nsrsbh", nsrsbh);
        row->SetValue("Key", c.Key());
        row->SetValue("UserPath", userFolder);
        row->SetValue("Flag", e.flag);
        ctx->GetDBConnectionTable()->SetByKey(c.Key(), row.get());
      }
    }
    // Missing databases are gathered into one message, one per line, and the result is still 0. A
    // caller sees -1 for a malformed number or an exception, not for a missing file.
    if (!missing.empty()) LogError(missing);
    return 0;
  });
}

}  // namespace ktrx

/*
 * Backs up the databases of chosen companies into a folder named by the page. DoPost has
 * CheckBackupTarget vet the folder, then BackupCompanies closes the companies' mechanisms, runs
 * the data tool and records a backup time for each. The tool's callbacks carry no object, so they
 * find the response to talk through by way of g_running, which is set only while a backup is in
 * progress.
 */
#include "rest/rest_tax_company_database_backup.h"

#include <ctime>
#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "frame/env.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/config.h"
#include "ktrx/data_managers.h"
#include "ktrx/host/data_mgr_util.h"
#include "ktrx/info_lists.h"
#include "rest/rest_util.h"
#include "util/paths.h"

namespace ktrx {
namespace fs = std::filesystem;
namespace {

// The service whose backup is running; requests run one at a time on the host's
// calling thread, the lock only guards the tool's callbacks.
std::mutex g_running_mu;
// Set and cleared under the lock together with the object's active request and response. Null
// means that there is no page to ask.
TRestTaxCompanyDataBaseBackup* g_running = nullptr;

std::string NowText() {
  std::tm tm = LocalTime(CurrentEnv().Now());
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string ErrorOf(IDataManagerBase* m) {
  std::string msg;
  m->GetErrorInfo()->GetMessage(msg);
  return msg;
}

}  // namespace

// folder is written only on success and error only on failure. The ".." test looks at whole path
// parts, so "/data/../x" is refused while "/data/a..b" passes it.
bool CheckBackupTarget(const std::string& target, std::string& folder, std::string& error) {
  std::string path = LocalPath(target);
  bool dotdot = false;
  for (const fs::path& part : fs::path(path)) dotdot = dotdot || part == "..";
  std::error_code ec;
  if (path.empty() || path[0] != '/' || dotdot || !fs::is_directory(path, ec)) {
    error = "备份目录[" + target + "]必须是已存在的绝对路径，且不能含有“..”。";
    return false;
  }
  // Resolves symbolic links, so folder may differ from the text the page gave. This can fail even
  // though the directory was just seen, hence a second error answer.
  fs::path canonical = fs::canonical(path, ec);
  if (ec) {
    error = "备份目录[" + target + "]无法访问：" + ec.message();
    return false;
  }
  folder = WithSlash(canonical.string());
  return true;
}

void AskPageCallback(const std::string& question, std::string& answer) {
  answer.clear();
  // The counted pointer keeps the response alive once the lock is released, so the mutex is not
  // held during the exchange with the page.
  ComPtr<IRestfulResponse> response;
  {
    std::lock_guard lock(g_running_mu);
    if (g_running && g_running->ActiveRequest()) response = g_running->ActiveResponse();
  }
  if (!response) return;
  ComPtr<ISuperObject> q = SOServiceCallMethod(question);
  if (!q) return;
  if (ComPtr<ISuperObject> reply = response->AskPage(q.get())) {
    nlohmann::json value = nlohmann::json::parse(reply->AsJson(), nullptr, false);
    if (!value.is_discarded()) answer = value.dump(-1, ' ', true);
  }
}

int32_t BaseFuncCallback(const std::string& first, const std::string& second) {
  // The host's base functions offer no operation the tool could ask for here.
  LogErrorFmt("数据管理工具的基础功能请求未执行：%s, %s", first, second);
  return -1;
}

int32_t TRestTaxCompanyDataBaseBackup::BackupCompanies(const std::string& target, const std::string& qylist,
                                                        IRestfulRequest* request, IRestfulResponse* response,
                                                        std::string& message) {
  // Ties the active request, the response and g_running to the scope of one backup: the destructor
  // clears them on a return and on a throw alike. It sets g_running to null instead of restoring
  // an earlier value, so backups must not nest.
  struct Running {
    TRestTaxCompanyDataBaseBackup* self;
    Running(TRestTaxCompanyDataBaseBackup* s, IRestfulRequest* rq, IRestfulResponse* rs) : self(s) {
      std::lock_guard lock(g_running_mu);
      self->active_request_ = rq;
      self->active_response_ = rs;
      g_running = self;
    }
    ~Running() {
      std::lock_guard lock(g_running_mu);
      g_running = nullptr;
      self->active_request_ = nullptr;
      self->active_response_ = nullptr;
    }
  } running(this, request, response);
  ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
  std::string product = ctx->GetAppInfo()->GetProductCode();
  ComPtr<IDataTool> tool =
      GetService<IDataMgrUtil>(ModuleServiceUrl("DataMgrUtil.svr"))->CreateDataTool(0, product, product, 0);
  if (!tool) throw std::runtime_error("数据管理工具创建失败！");
  ComPtr<IKTRXUserConfig> user = GetUserConfig();
  int32_t mode = user->GetAgencyType() == 1 ? 2 : 1;
  std::vector<std::string> list;
  // The numbers are joined by ";", so "A;B" closes the mechanisms of two companies and later
  // records two backup times.
  tool->SplitText(qylist, ";", list);
  for (const std::string& n : list) ctx->CloseMechanismsByNsrsbh(n, false);
  int32_t rc = tool->Backup(qylist, target, mode, user->GetAgencyKind(), message, BaseFuncCallback, AskPageCallback,
                            true, false);
  // -1 becomes an exception with the tool's message, while other nonzero codes go back to DoPost.
  // No backup time is recorded in either case.
  if (rc == -1) throw std::runtime_error(message);
  if (rc != 0) return rc;
  ComPtr<ITaxBackupManager> manager;
  GetDataManager()->GetTaxBackupManager(manager);
  ComPtr<ITaxBackupInfoList> all = ctx->GetBackupInfoList();
  for (const std::string& n : list) {
    ComPtr<ITaxBackupInfo> item = all->NewItem();
    item->SetNSRSBH(n);
    item->SetBFHFLX(0);
    // The database is written before the context's list. A failure throws at this company, leaving
    // the ones before it recorded.
    if (manager->Update(item.get()) != 0) throw std::runtime_error(ErrorOf(manager.get()));
    std::string now = NowText();
    // The lookup uses the same type 0 that was set on the item, so a company already listed only
    // has its time moved and gets no second entry.
    if (ComPtr<ITaxBackupInfo> known = all->Find(n, 0)) {
      known->SetGXSJ(now);
    } else {
      item->SetGXSJ(now);
      all->Add(item.get());
    }
  }
  return 0;
}

void TRestTaxCompanyDataBaseBackup::DoPost(IRestfulRequest* request, IRestfulResponse* response) {
  TRestfulService::DoPost(request, response);
  const std::string name = "TRestTaxCompanyDataBaseBackup.DoPost";
  RunFrame({.method = name}, [&] {
    std::string qylist = request->GetParam("qylist"), target, error;
    if (!CheckBackupTarget(request->GetParam("target"), target, error)) {
      response->AnswerMessage(400, error);
      return;
    }
    std::string message;
    int32_t rc = BackupCompanies(target, qylist, request, response, message);
    if (rc == 0) response->AnswerMessage(200, "处理成功！");
    else response->AnswerMessage(10000000, message.empty() ? "备份未完成。" : message);
  }, [&](const std::string& text) { response->AnswerMessage(10000000, text); });
}

}  // namespace ktrx

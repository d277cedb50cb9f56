#include <atomic>
#include <filesystem>

#include "app/app_manager.h"
#include "app/info_lists.h"
#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/app_manager.h"
#include "ktrx/config.h"
#include "ktrx/error_info.h"
#include "ktrx/host/main_loop.h"
#include "ktrx/host/platform_manager.h"
#include "frame/paths.h"
#include "workers/sbzt_batch.h"
#include "ktrx/tax_agency_server.h"
#include "workers/company_hdxx_tool.h"
#include "workers/download_threads.h"

namespace ktrx {
namespace {

std::atomic<int64_t> g_startDelayMs{3000};

bool InRegion62() {
  ComPtr<IPlatformManager> pm = GetPlatformManager();
  return pm && pm->GetRegionCode().rfind("62", 0) == 0;
}

// The application manager starts the download of one sub-system's queue: the
// companies whose approved items of the period were not saved lately.
std::shared_ptr<TManagedThread> StartFromManager(const WorkerArgs& args) {
  if (args.companies.empty()) return nullptr;
  const std::string& appCode = args.appCode;
  ComPtr<ITaxAgencyServer> server = GetTaxAgencyServerList()->GetItemByKey(appCode);
  ComPtr<IInterface> support;
  if (server) server->Support(IKTRXApprovedInfoDownload::kIIDText, nullptr, support);
  ComPtr<IKTRXApprovedInfoDownload> downloader = support.As<IKTRXApprovedInfoDownload>();
  if (!downloader) {
    LogMsgFmt("[%s]系统不支持后台下载核定。", appCode);
    return nullptr;
  }
  return TDownloadHDThread::Create(nullptr, appCode, args.sbssq, args.companies, downloader, args.window, nullptr);
}

struct Registration {
  Registration() { RegisterWorkerKind("TDownloadHDThread", &StartFromManager); }
} registration;

}  // namespace

std::chrono::milliseconds DownloadStartDelay() { return std::chrono::milliseconds(g_startDelayMs.load()); }
void SetDownloadStartDelay(std::chrono::milliseconds delay) { g_startDelayMs = delay.count(); }

std::shared_ptr<TManagedThread> TDownloadHDThread::Create(TThreadList* threads, ComPtr<ITaxApprovedInfoList> items,
                                                          ComPtr<IKTRXApprovedInfoDownload> downloader,
                                                          TThreadWindow* window, Callback callback) {
  auto self = std::make_shared<TDownloadHDThread>();
  self->items_ = std::move(items);
  return Start(self, threads, std::move(downloader), window, std::move(callback));
}

std::shared_ptr<TManagedThread> TDownloadHDThread::Create(TThreadList* threads, const std::string& appCode,
                                                          const std::string& sbssq, std::vector<std::string> companies,
                                                          ComPtr<IKTRXApprovedInfoDownload> downloader,
                                                          TThreadWindow* window, Callback callback) {
  auto self = std::make_shared<TDownloadHDThread>();
  self->queue_ = {appCode, sbssq, std::move(companies)};
  return Start(self, threads, std::move(downloader), window, std::move(callback));
}

std::shared_ptr<TManagedThread> TDownloadHDThread::Start(std::shared_ptr<TDownloadHDThread> self, TThreadList* threads,
                                                         ComPtr<IKTRXApprovedInfoDownload> downloader,
                                                         TThreadWindow* window, Callback callback) {
  self->downloader_ = std::move(downloader);
  self->window_ = window;
  self->callback_ = std::move(callback);
  self->error_ = CreateErrorInfo();
  return StartDownloadWorker("TDownloadHDThread", self, threads);
}

void TDownloadHDThread::Execute(std::stop_token st) {
  if (!SleepUnlessStopped(st, DownloadStartDelay())) return;
  MethodTrace trace("TDownloadHDThread.Execute");
  try {
    if (!items_) {
      // The queue handed over as companies: its items are made here, off the main loop.
      items_ = MakeComAs<ITaxApprovedInfoList, TTaxApprovedInfoList>();
      for (const std::string& nsrsbh : queue_.numbers) {
        ComPtr<ITaxApprovedInfo> item = items_->NewItem();
        item->SetAppCode(queue_.appCode);
        item->SetNsrsbh(nsrsbh);
        item->SetSbssq(queue_.sbssq);
        item->SetSaved(false);
        items_->Add(item.get());
      }
    }
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    ComPtr<IKTEContext> context = ctx->NewKTEContext("", ctx->GetSbssq(), nullptr, nullptr, "", "");
    success_ = 0;
    failure_ = 0;
    ComPtr<IKTRXCompanyInfoList> companies = ctx->GetCompanyInfoList();
    for (int32_t i = 0; i < items_->Count(); ++i) {
      if (st.stop_requested()) return;
      index_ = i;
      ComPtr<ITaxApprovedInfo> item = items_->Items(i);
      std::string appCode = item->GetAppCode(), nsrsbh = item->GetNsrsbh(), sbssq = item->GetSbssq();
      context->SetSbssq(sbssq);
      context->SetCompany(companies->GetByQYSBH(nsrsbh).get());
      ComPtr<IDBMechanismList> connections;
      ctx->GetCompanyMechanisms(appCode, nsrsbh, connections);
      if (!connections || connections->Count() <= 0) {
        // Only the current company's databases are open: the main loop opens this
        // one's (they are closed again after the item).
        MainLoopSend([&] { static_cast<TKTRXAppManager*>(GetAppManager().get())->PrepareCompanyDatabases(nsrsbh); });
        ctx->GetCompanyMechanisms(appCode, nsrsbh, connections);
      }
      context->SetConnections(connections.get());
      if (!connections || connections->Count() <= 0) {
        LogErrorFmt("未找到[%s]系统[%s]企业的数据库连接，请检查环境是否正确！", appCode, nsrsbh);
        continue;
      }
      LogMsgFmt("正在下载[%s]企业[%s]所属期的核定信息", nsrsbh, sbssq);
      std::string xml, error, regional;
      // In region "62" the items come from the bureau in a file of sub-system
      // "B1", which the sub-system's download takes; the file goes in every outcome.
      struct Remove {
        std::string f;
        ~Remove() {
          std::error_code ec;
          if (!f.empty()) std::filesystem::remove(f, ec);
        }
      } remove;
      if (InRegion62()) {
        std::string folder = GetPlatformManager()->GetSubAppPath("B1");
        if (folder.empty()) {
          error = "未找到[B1]子系统。";
        } else {
          std::error_code ec;
          std::filesystem::create_directories(folder + "TempHdxx", ec);
          regional = remove.f = folder + "TempHdxx/" + MakeUniqueFileName() + ".xml";
        }
        if (regional.empty() || !TGetSbztInfo::DownloadHdxxFile(nsrsbh, sbssq, regional, error)) {
          LogErrorFmt("下载[%s]企业[%s]所属期的核定信息失败：%s", nsrsbh, sbssq, error);
          ++failure_;
          continue;
        }
      }
      if (TCompanyHdxxTool::RunDownload(downloader_.get(), context.get(), item.get(), xml, error, regional) != 0) {
        LogErrorFmt("下载[%s]企业[%s]所属期的核定信息失败：%s", nsrsbh, sbssq, error);
        ++failure_;
      } else if (item->GetSaved()) {
        LogMsgFmt("下载[%s]企业[%s]所属期的核定信息成功。", nsrsbh, sbssq);
        ++success_;
      } else {
        ++failure_;
      }
      ComPtr<IKTRXCompanyInfo> current = ctx->GetCurrentCompany();
      if (!current || current->GetQYSBH() != nsrsbh) ctx->CloseMechanismsByNsrsbh(nsrsbh, true);
      if (st.stop_requested()) return;
      // The main loop saves the item while this thread waits.
      item_ = item;
      xml_ = xml;
      intptr_t result = 0;
      if (window_) window_->Send(kWmDownloadHD, this, result);
      item_ = nullptr;
      xml_.clear();
      if (!SleepUnlessStopped(st, std::chrono::milliseconds(10))) return;
    }
    if (success_ > 0 && !st.stop_requested() && window_) {
      intptr_t result = 0;
      window_->Send(kWmDownloadCBQK, this, result);
    }
  } catch (const std::exception& e) {
    LogError(std::string("[TDownloadHDThread.Execute]") + e.what());
    error_->SetError(-1, std::string("TDownloadHDThread.Execute") + e.what());
  }
}

void TDownloadHDThread::DispatchMessage(void* message) {
  auto* m = static_cast<TThreadMessage*>(message);
  if (m->Msg == kWmDownloadHD) {
    DoSaveApprovedInfo();
    m->Result = 0;
  } else if (m->Msg == kWmDownloadCBQK) {
    DoRefreshApprovedInfoCallback();
    m->Result = 0;
  }
}

void TDownloadHDThread::DoSaveApprovedInfo() {
  MethodTrace trace("TDownloadHDThread.DoSaveApprovedInfo");
  try {
    if (!item_) return;
    std::string appCode = item_->GetAppCode(), nsrsbh = item_->GetNsrsbh(), sbssq = item_->GetSbssq();
    // A saved item's XML is kept (which records it saved); any other is recorded
    // as not saved, so that the next start tries again.
    if (!item_->GetSaved() || !TCompanyHdxxTool::IsValidHdxxXml(xml_) ||
        TCompanyHdxxTool::SaveHdxx(appCode, nsrsbh, "[]", xml_, sbssq) != 0)
      GetUserConfig()->SetApprovedInfoSaved(appCode + "_" + sbssq, nsrsbh, false);
    ComPtr<IKTRXAppManager> manager = GetAppManager();
    if (manager->RefreshCurrentCompanyInfo() != 0) {
      std::string msg;
      manager->GetErrorInfo()->GetMessage(msg);
      LogError("[KTRXAppManager.RefreshCurrentCompanyInfo]" + msg);
    }
  } catch (const std::exception& e) {
    LogError(std::string("[TDownloadHDThread.DoSaveApprovedInfo]") + e.what());
  }
}

void TDownloadHDThread::DoRefreshApprovedInfoCallback() {
  MethodTrace trace("TDownloadHDThread.DoRefreshApprovedInfoCallback");
  LogMsgFmt("后台下载核定结束，成功%d个，失败%d个。", success_.load(), failure_.load());
  if (callback_) callback_("{}");
}

}  // namespace ktrx

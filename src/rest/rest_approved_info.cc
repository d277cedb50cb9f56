/*
 * Serves the approved-information page: lists the companies, registers a refresh callback and
 * downloads the data for one company. DoNotify stores the callback in page_ and installs an
 * ApprovedInfoForwarder in the application manager, which calls it when an event arrives. page_ is
 * shared between the service object and that forwarder and guarded by its mutex, so the destructor
 * can detach the callback while the forwarder still exists. DoPost works through the sub-systems
 * one by one, with CompanyDatabases managing the connections.
 */
#include "rest/rest_approved_info.h"

#include <stdexcept>
#include <vector>

#include "app/app_manager.h"
#include "app/company_online.h"
#include "app/view_models.h"
#include "frame/log.h"
#include "frame/services.h"
#include "ktrx/app_context.h"
#include "ktrx/app_manager.h"
#include "ktrx/host/platform_manager.h"
#include "ktrx/tax_agency_server.h"
#include "ktrx/tax_downloads.h"
#include "rest/rest_util.h"
#include "workers/company_hdxx_tool.h"

namespace ktrx {
namespace {

constexpr const char* kClass = "TRestApprovedInfo.";

// The application manager's approved-information handler of one service object.
struct ApprovedInfoForwarder {
  // Shared ownership keeps the handler data valid when the manager's copy of the forwarder
  // outlives the service object.
  std::shared_ptr<TRestApprovedInfo::PageHandler> page;
  void operator()(const std::string& json) const {
    ComPtr<IRestfulCallback> callback;
    {
      // The callback is copied under the lock and called after it is released, so a call that
      // leads back into DoNotify does not wait on its own mutex.
      std::lock_guard lock(page->mu);
      callback = page->callback;
    }
    // Null once the service object has been destroyed; the event is then dropped.
    if (!callback) return;
    LogMsgFmt("调用RequestRefreshApprovedInfo(%s);", json);
    callback->Call("refreshApprovedInfo", SOServiceCallMethod(json).get());
  }
};

// The company's databases of each sub-system, opened when none is open yet and
// closed again at the end unless the company is the current one.
class CompanyDatabases {
 public:
  explicit CompanyDatabases(std::string nsrsbh) : nsrsbh_(std::move(nsrsbh)) {}
  // Closes only what this object had opened, and not when the company has become the current one
  // meanwhile. Errors are logged because they must not leave a destructor.
  ~CompanyDatabases() {
    if (!opened_) return;
    try {
      ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
      ComPtr<IKTRXCompanyInfo> current = ctx->GetCurrentCompany();
      if (!current || current->GetQYSBH() != nsrsbh_) ctx->CloseMechanismsByNsrsbh(nsrsbh_, true);
    } catch (const std::exception& e) {
      LogError(std::string("[TRestApprovedInfo.CloseDatabases]") + e.what());
    }
  }
  CompanyDatabases(const CompanyDatabases&) = delete;
  CompanyDatabases& operator=(const CompanyDatabases&) = delete;

  // Opens the databases at most once per object, however many sub-systems find none. The result
  // may still be null or empty, so callers check it.
  ComPtr<IDBMechanismList> Of(const std::string& appCode) {
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    ComPtr<IDBMechanismList> connections;
    ctx->GetCompanyMechanisms(appCode, nsrsbh_, connections);
    if ((!connections || connections->Count() == 0) && !opened_) {
      // Set before the opening, so the destructor also closes what a failed attempt left open.
      opened_ = true;
      // The cast is unchecked: the application manager must be a TKTRXAppManager here.
      static_cast<TKTRXAppManager*>(GetAppManager().get())->PrepareCompanyDatabases(nsrsbh_);
      ctx->GetCompanyMechanisms(appCode, nsrsbh_, connections);
    }
    return connections;
  }

 private:
  std::string nsrsbh_;
  bool opened_ = false;
};

}  // namespace

// Clears the callback first, so an event that arrives during the rest of the destructor finds
// nothing to call.
TRestApprovedInfo::~TRestApprovedInfo() {
  {
    std::lock_guard lock(page_->mu);
    page_->callback = nullptr;
  }
  if (!manager_) return;
  try {
    // Another object may have installed its own handler since: that one stays.
    AppApprovedInfoEvent current = manager_->GetOnApprovedInfo();
    // target gives null for a handler of another type; comparing page then tells this object's
    // forwarder from that of another service object.
    const ApprovedInfoForwarder* ours = current.target<ApprovedInfoForwarder>();
    if (ours && ours->page == page_) manager_->SetOnApprovedInfo(nullptr);
  } catch (const std::exception& e) {
    LogError(std::string("[TRestApprovedInfo.Destroy]") + e.what());
  }
}

// An exception in body becomes a 500 whose text starts with the qualified name, such as
// "TRestApprovedInfo.DoPost".
void TRestApprovedInfo::Guard(const char* verb, IRestfulResponse* response, const std::function<void()>& body) {
  std::string qualified = std::string(kClass) + verb;
  RunFrame({.method = qualified, .store = ErrorInfo()}, body,
           [&](const std::string& text) { response->AnswerMessage(500, qualified + text); });
}

void TRestApprovedInfo::DoGet(IRestfulRequest*, IRestfulResponse* response) {
  Guard("DoGet", response, [&] {
    TViewDataModels rows = TViewDataModels::Of<TViewCompanySbInfo>();
    ComPtr<IKTRXCompanyInfoList> companies = GetAppContext()->GetCompanyInfoList();
    for (int32_t i = 0, n = companies->Count(); i < n; ++i) {
      ComPtr<IKTRXCompanyInfo> c = companies->Items(i);
      if (!c) continue;
      TViewCompanySbInfo* row = rows.AddAs<TViewCompanySbInfo>();
      row->nsrsbh = c->GetQYSBH();
      row->qymc = c->GetQYMC();
    }
    response->AnswerText(200, rows.ToJson());
  });
}

// The callback is stored before the handler is installed, so the first event already finds it. A
// repeated call replaces the callback in the same page_. manager_ is kept because the destructor
// needs it to remove the handler.
void TRestApprovedInfo::DoNotify(IRestfulRequest* request, IRestfulResponse* response) {
  Guard("DoNotify", response, [&] {
    ComPtr<IRestfulCallback> callback = request->GetCallback("refreshApprovedInfo");
    {
      std::lock_guard lock(page_->mu);
      page_->callback = callback;
    }
    if (!manager_) manager_ = GetAppManager();
    manager_->SetOnApprovedInfo(ApprovedInfoForwarder{page_});
    response->AnswerMessage(200, "处理成功！");
  });
}

// Checks the company, completes its registration number where needed, then tries each sub-system
// and sums up the outcome in one answer.
void TRestApprovedInfo::DoPost(IRestfulRequest* request, IRestfulResponse* response) {
  Guard("DoPost", response, [&] {
    std::string nsrsbh = request->GetParam("nsrsbh");
    if (nsrsbh.empty()) {
      response->AnswerMessage(400, "参数[nsrsbh]不能为空！");
      return;
    }
    ComPtr<ITaxAgencyAppContext> ctx = GetAppContext();
    ComPtr<IKTRXCompanyInfo> company = ctx->GetCompanyInfoList()->GetByQYSBH(nsrsbh);
    if (!company) {
      response->AnswerFormat(400, "未找到[%s]的企业信息！", MakeFormatArgs(nsrsbh));
      return;
    }
    bool region62 = GetPlatformManager()->GetRegionCode().substr(0, 2) == "62";
    // Outside region "62" an empty registration number is fetched first: the base information is
    // downloaded, the company is read again, and the number is checked once more, since a
    // successful download may still leave it empty.
    if (company->GetQYDJXH().empty() && !region62) {
      std::string reason;
      if (!DownloadCompanyBaseInfo(nsrsbh, false, reason)) {
        LogError("企业登记序号为空，下载企业基本信息失败：" + reason);
        response->AnswerMessage(500, "企业登记序号为空，下载企业基本信息失败：" + reason);
        return;
      }
      try {
        company = RefreshCompanyFromPlatform(nsrsbh);
      } catch (const std::exception& e) {
        LogError(std::string("企业登记序号为空") + e.what());
        response->AnswerMessage(500, std::string("企业登记序号为空") + e.what());
        return;
      }
      if (!company || company->GetQYDJXH().empty()) {
        response->AnswerMessage(500, "企业登记序号为空");
        return;
      }
    }

    std::string sbssq = ctx->GetSbssq();
    ComPtr<ITaxAgencyServerList> servers = GetTaxAgencyServerList();
    int offered = 0, done = 0;
    std::vector<std::string> failures;
    // Only the current company's databases are open: another's are opened for the
    // download and closed again afterwards.
    CompanyDatabases databases(nsrsbh);
    for (int32_t i = 0, n = servers->GetCount(); i < n; ++i) {
      ComPtr<ITaxAgencyServer> server = servers->GetItem(i);
      if (!server) continue;
      std::string code = server->GetAppCode();
      ComPtr<IDBMechanismList> connections = databases.Of(code);
      // The context is built even without connections, because Support needs it to tell whether
      // the sub-system offers the download.
      ComPtr<IKTEContext> kte = ctx->NewKTEContext("", sbssq, company.get(), connections.get(), "", "");
      ComPtr<IInterface> support;
      server->Support(IKTRXApprovedInfoDownload::kIIDText, kte.get(), support);
      if (!support.As<IKTRXApprovedInfoDownload>()) continue;
      ++offered;
      LogMsg("准备启动前台下载核定...");
      // Logged but not added to failures, so it affects the answer only when no other sub-system
      // succeeds.
      if (!connections || connections->Count() == 0) {
        LogErrorFmt("未找到[%s]系统[%s]企业的数据库连接，请检查环境是否正确！", code, nsrsbh);
        continue;
      }
      std::string error;
      // A failure is gathered and the loop goes on, so one sub-system does not stop the others.
      if (TCompanyHdxxTool::DownloadHdxx(code, nsrsbh, sbssq, error) != 0) {
        std::string text = Format("下载[%s]企业[%s]所属期的[%s]核定信息失败：%s", code, nsrsbh, sbssq, error);
        LogError(text);
        failures.push_back(text);
        continue;
      }
      LogMsgFmt("下载[%s]企业[%s]所属期的核定信息成功。", code, nsrsbh);
      ++done;
    }
    // One failure decides the answer: with two downloads done and one failed, the page gets a 500
    // with the failed one's text. With one done and one lacking a database, it gets the 200.
    if (!failures.empty()) {
      std::string text;
      for (const std::string& f : failures) text += (text.empty() ? "" : "\n") + f;
      response->AnswerMessage(500, text);
    } else if (offered == 0) {
      response->AnswerMessage(500, "没有子系统提供核定信息下载。");
    } else if (done == 0) {
      response->AnswerFormat(500, "没有子系统下载到[%s]企业的核定信息。", MakeFormatArgs(nsrsbh));
    } else {
      response->AnswerMessage(200, "下载核定成功！");
    }
  });
}

}  // namespace ktrx

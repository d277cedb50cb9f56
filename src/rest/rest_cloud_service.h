// "CloudService.svr": a company's cloud account, the months its cloud holds, and
// the backup and restore of its sub-systems' data through the cloud adapter
// (app/ktrx_cloud.h). Requests choose their work by `type`. Every handler answers
// an exception 500 with "网络异常，请稍后再试" (its message mentions the network)
// or "系统异常，请尽快联系服务商", unless its own rule says otherwise.
#pragma once

#include <string>
#include <vector>

#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/restful_service.h"
#include "ktrx/data_managers.h"
#include "ktrx/quillon_cloud.h"

namespace ktrx {

// The state of one running backup or restore: set by the handler that runs, read
// by the callbacks the sub-system calls back. It lives as long as that one request.
struct CloudRun {
  std::string ProgressHint;
  IRestfulResponse* ActiveRequest = nullptr;  // the page questions and progress go to
  ComPtr<IQuillonCloudInf> ActiveCloudIntf;
  std::string ActiveCompanyName;
  std::string ActiveTaxNumber;

  QuillonProgressCallback Progress();
  // Asks the page (backupconflict) and sets the active interface's options.
  QuillonConflictCallback BackupConflict();
  // Log and go on: backup and restore without questions.
  static QuillonConflictCallback QuietBackupConflict();
  static QuillonConflictCallback QuietRestoreConflict();
  // Sends a processbar message with this run's hint.
  void SendProgress(int32_t position);
  // Puts a conflict question to the page; nil when nobody answers.
  ComPtr<ISuperObject> AskConflict(const std::string& type, const std::vector<std::string>& months,
                                   const std::string& appCode);
};

class TRestCloudService : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;
  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;

  // The cloud interface of one sub-system for one company. Nil with msg on
  // failure; with classify, any failure message is turned into the page's text and
  // no interface is handed out. An interface of another company or sub-system is
  // never handed out.
  static void GetSysCloudIntf(const std::string& appCode, const std::string& nsrsbh, const std::string& account,
                              const std::string& password, bool classify, std::string& msg,
                              ComPtr<IQuillonCloudInf>& intf);
  // Links the cloud interfaces of the company's backed-up sub-systems, once per
  // company and process.
  static bool LinkSubSystemCloudIntfs(const std::string& nsrsbh, const std::string& account,
                                      const std::string& password, std::string& msg);
  // The installed sub-systems that take part in the cloud backup, in the host's order.
  static std::vector<std::string> CloudSubSystems();
  // The sub-system's local months from startMonth on (the year of startMonth too).
  static bool GetLocalBusinessMonths(IQuillonCloudInf* intf, const std::string& startMonth,
                                     std::vector<std::string>& months);
  // Every "yyyyMM" from start to the current month, each December followed by "yyyy".
  static std::vector<std::string> BuildMonthList(const std::string& start);
  static std::vector<std::string> BuildYearMonthList(const std::string& year);
  // The backup of one company for the automatic backup; false with msg.
  static bool SingleCompanyCloudBackup(const std::vector<std::string>& months, const std::string& nsrsbh,
                                       const std::string& account, const std::string& mm, const std::string& qymc,
                                       IRestfulResponse* page, std::string& msg);
  // The leaving-company backup (also run by the company-switch event without a page).
  static int32_t BackupOnLeaving(const std::string& sh, const std::string& account, const std::string& mm,
                                 IRestfulResponse* page, std::string& message);

 private:
  void DoGetHomepageList(IRestfulRequest* request, IRestfulResponse* response);
  void DoGetInactivateList(IRestfulRequest* request, IRestfulResponse* response);
  void DoCheckYBFtype(IRestfulRequest* request, IRestfulResponse* response);
  void DoGetChangeCompanyCloudOption(IRestfulRequest* request, IRestfulResponse* response);
  void DoOpeningCloud(IRestfulRequest* request, IRestfulResponse* response);
  void DoGetQyCloudState(IRestfulRequest* request, IRestfulResponse* response);
  void DoCloseCloud(IRestfulRequest* request, IRestfulResponse* response);
  void DoValidatePassWord(IRestfulRequest* request, IRestfulResponse* response);
  void DoJudgePassWord(IRestfulRequest* request, IRestfulResponse* response);
  void DoModifyPassword(IRestfulRequest* request, IRestfulResponse* response);
  void DoForgetPassword(IRestfulRequest* request, IRestfulResponse* response);
  void DoModifyPhone(IRestfulRequest* request, IRestfulResponse* response);
  void DoRequestYZM(IRestfulRequest* request, IRestfulResponse* response);
  void DoRestPassWord(IRestfulRequest* request, IRestfulResponse* response);
  void DoQueryBackupDetail(IRestfulRequest* request, IRestfulResponse* response);
  void DoQueryRestoreMonths(IRestfulRequest* request, IRestfulResponse* response);
  void DoQueryRestoreMonths_Hand(IRestfulRequest* request, IRestfulResponse* response);
  void DoBackup(IRestfulRequest* request, IRestfulResponse* response);
  void DoFirstBackup(IRestfulRequest* request, IRestfulResponse* response);
  void DoManualCloudBackUp(IRestfulRequest* request, IRestfulResponse* response);
  void DoManualCloudRestore(IRestfulRequest* request, IRestfulResponse* response);
  void DoRestore(IRestfulRequest* request, IRestfulResponse* response);
  void DoAutoBackup(IRestfulRequest* request, IRestfulResponse* response);
  void QueryMonths(const std::string& type, IRestfulRequest* request, IRestfulResponse* response);
};

// Helpers the cloud service's files share.
namespace cloud {

// "网络异常，请稍后再试" when text mentions the network, else "系统异常，请尽快联系服务商".
std::string GeneralFailText(const std::string& text);
// The short forms "网络异常" / "系统异常".
std::string ShortFailText(const std::string& text);
// A handler's frame: entry and exit logged under name; an exception logged as
// "[name]" + message and answered 500 with fail(message).
template <class F, class Fail>
void Handle(const std::string& name, IRestfulResponse* response, F body, Fail fail) {
  RunFrame({.method = name}, body, [&](const std::string& text) { response->AnswerMessage(500, fail(text)); });
}
void SetField(IRestfulResponse* response, const std::string& name, const std::string& value);
void SetJsonField(IRestfulResponse* response, const std::string& name, const std::string& jsonText);
std::string CompanyName(const std::string& nsrsbh);
// The application context's current tax period ("yyyyMM").
std::string CurrentPeriod();
std::string NowText();
std::string JoinList(const std::vector<std::string>& list, const std::string& sep = ",");
std::vector<std::string> SplitMonths(const std::string& text);
std::string SubAppName(const std::string& code);
// The "云备份性能" usage line.
void RecordCloudUsage(const std::string& operation, const std::string& text, long long ms);
long long TickMs();
// The message of a data manager's last failure.
std::string DataManagerError(IDataManagerBase* manager);
// The classified cloud interface of a sub-system; nil after answering 500 with
// the message when there is none.
ComPtr<IQuillonCloudInf> SubSystemIntfOr500(const std::string& code, const std::string& nsrsbh,
                                            const std::string& account, const std::string& password,
                                            IRestfulResponse* response);
// Sets the backup time and raises BACKUPSSQ; logs a failure.
void UpdateBackupTime(const std::string& nsrsbh, const std::string& latest);

}  // namespace cloud

}  // namespace ktrx

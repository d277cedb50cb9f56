#include "workers/sync_sb_data_thread.h"

namespace ktrx {
namespace {

// The object the window message carries; it applies the result when handled.
class TSyncSBDataResult : public ComObject {
 public:
  TSyncSBDataResult(ComPtr<ITaxDeclareReportInfoList> reports, std::string error, SyncSBDataApply apply)
      : reports_(std::move(reports)), error_(std::move(error)), apply_(std::move(apply)) {}
  void DispatchMessage(void*) override { apply_(error_.empty() ? reports_.get() : nullptr, error_); }

 private:
  ComPtr<ITaxDeclareReportInfoList> reports_;
  std::string error_;
  SyncSBDataApply apply_;
};

}  // namespace

std::shared_ptr<TManagedThread> TSyncSBDataThread::Start(TThreadWindow* window, TThreadList* threads,
                                                         ComPtr<IKTRXTaxGetDeclareInfosSupport> support,
                                                         ComPtr<ITaxDeclareReportInfoList> reports,
                                                         const std::string& sbssq, const std::string& sbzldm,
                                                         SyncSBDataApply apply) {
  auto thread = std::make_shared<TManagedThread>("TSyncSBDataThread");
  thread->Start([=](std::stop_token st) {
    std::string error;
    if (support->GetDeclareReportInfos(sbssq, sbzldm, reports.get()) != 0) {
      error = support->GetErrorMessage();
      if (error.empty()) error = "读取报表失败";
    }
    if (st.stop_requested()) return;
    // The window holds its own reference until the message is handled.
    auto* result = new TSyncSBDataResult(reports, error, apply);
    window->Post(kWmDownloadHD, result);
    result->DoRelease();
  });
  threads->Add(thread);
  return thread;
}

}  // namespace ktrx

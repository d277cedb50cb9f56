#include "workers/upload_threads.h"

#include <atomic>
#include <optional>

#include "frame/log.h"
#include "net/account_api.h"
#include "util/json_io.h"
#include "workers/company_hdxx_tool.h"

namespace ktrx {
namespace {

constexpr int kUploadTries = 3;
std::atomic<int64_t> g_retryPauseMs{2000};

void RunUploads(const std::string& kind, TRequestQueue& queue, const UploadProc& upload, std::stop_token st) {
  LogMsgFmt("[%s]线程启动。", kind);
  // The worker's own gateway, loaded at its first request and let go when the
  // worker ends: nothing of it outlives the thread (or the module).
  std::optional<TAccountAPI> api;
  while (!st.stop_requested()) {
    if (!queue.Wait(st, std::chrono::seconds(60))) continue;
    for (const std::string& request : queue.TakeAll()) {
      if (!api) api.emplace(TAccountAPI::LibraryPath());
      std::string error;
      bool ok = false;
      for (int attempt = 1; attempt <= kUploadTries && !ok && !st.stop_requested(); ++attempt) {
        ok = upload(*api, request, error);
        if (!ok && attempt < kUploadTries)
          SleepUnlessStopped(st, std::chrono::milliseconds(g_retryPauseMs.load() * attempt));
      }
      if (!ok) LogErrorFmt("[%s]上传失败：%s", kind, error);
      if (st.stop_requested()) return;
    }
  }
}

struct Registration {
  Registration() {
    RegisterWorkerKind("TSyncToLmbkThread", [](const WorkerArgs& a) {
      return StartUploadWorker("TSyncToLmbkThread", LmbkQueue(), a.json, &UploadHdxxRequest);
    });
    RegisterWorkerKind("TUploadSBDataThread", [](const WorkerArgs& a) {
      return StartUploadWorker("TUploadSBDataThread", SbDataQueue(), a.json, &UploadSbDataRequest);
    });
  }
} registration;

}  // namespace

void SetUploadRetryPause(std::chrono::milliseconds pause) { g_retryPauseMs = pause.count(); }

std::shared_ptr<TManagedThread> StartUploadWorker(const std::string& kind, TRequestQueue& queue,
                                                  const std::string& initial, UploadProc upload) {
  if (!initial.empty()) {
    auto items = nlohmann::json::parse(initial, nullptr, false);
    if (items.is_array())
      for (const auto& j : items) queue.Push(DumpJson(j));
  }
  auto thread = std::make_shared<TManagedThread>(kind);
  thread->Start([kind, &queue, upload = std::move(upload)](std::stop_token st) { RunUploads(kind, queue, upload, st); });
  return thread;
}

bool UploadHdxxRequest(TAccountAPI& api, const std::string& request, std::string& error) {
  auto j = nlohmann::ordered_json::parse(request, nullptr, false);
  if (!j.is_object() || JsonMemberText(j, "type") != "upload_hdxx") {
    LogError("不支持的同步请求：" + request.substr(0, 200));
    return true;  // nothing to send again
  }
  if (JsonMemberText(j, "HdxxInfo").empty())
    j["HdxxInfo"] = TCompanyHdxxTool::LoadHdxx(JsonMemberText(j, "appcode"), JsonMemberText(j, "nsrsbh"),
                                               JsonMemberText(j, "sbssq"));
  if (!api.Loaded()) {
    error = "账户服务库未加载。";
    return false;
  }
  return api.UploadQyHdxx(DumpJson(j), error);
}

bool UploadSbDataRequest(TAccountAPI& api, const std::string& request, std::string& error) {
  auto j = nlohmann::ordered_json::parse(request, nullptr, false);
  if (!j.is_object()) {
    LogError("无效的申报数据：" + request.substr(0, 200));
    return true;
  }
  if (!api.Loaded()) {
    error = "账户服务库未加载。";
    return false;
  }
  return api.UploadQySbData(JsonMemberText(j, "nsrsbh"), JsonMemberText(j, "jsonData"), error);
}

}  // namespace ktrx

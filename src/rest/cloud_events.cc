#include "rest/cloud_events.h"

#include <mutex>

#include "frame/log.h"

namespace ktrx {
namespace {

std::mutex g_mu;
EnterCompanyCloudHandler g_handler;

}  // namespace

void SetEnterCompanyCloudHandler(EnterCompanyCloudHandler handler) {
  std::lock_guard lock(g_mu);
  g_handler = std::move(handler);
}

void EnterCompanyExecuteCloudEvent(const std::string& left, const std::string& entered) {
  MethodTrace trace("EnterCompanyExecuteCloudEvent");
  EnterCompanyCloudHandler handler;
  {
    std::lock_guard lock(g_mu);
    handler = g_handler;
  }
  try {
    LogMsgFmt("云备份事件：离开企业[%s]，进入企业[%s]。", left, entered);
    if (handler) handler(left, entered);
  } catch (const std::exception& e) {
    LogError(std::string("[EnterCompanyExecuteCloudEvent]") + e.what());
  }
}

}  // namespace ktrx

#include "net/usage_line.h"

#include <exception>

#include "frame/log.h"
#include "rest/rest_hot_spot_info.h"

namespace ktrx {

int32_t RecordUsageLine(const std::string& category, const std::string& operation, const std::string& extra,
                        const std::string& elapsedMs) {
  try {
    nlohmann::ordered_json content = {{"text", extra}, {"elapsed", elapsedMs}};
    if (SendHotSpotRecord(category, operation, content) == 0) return 0;
    LogWarningFmt("使用统计发送失败：%s %s", category, operation);
  } catch (const std::exception& e) {
    LogErrorFmt("[RecordUsageLine]%s", e.what());
  }
  return -1;
}

}  // namespace ktrx

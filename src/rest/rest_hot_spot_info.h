// TRestHotSpotInfo "hotSpotInfo.svr": a usage hot spot of a page (POST with the
// theme, its type and the page's content) handed to the host's send operation
// for the daily hot-spot collection.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "frame/restful_service.h"

namespace ktrx {

class TRestHotSpotInfo : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;
};

// The collection channel of the hot spots.
inline constexpr const char* kHotSpotChannel = "ktrx-rdcj-daily";

// What is sent: {"channel": kHotSpotChannel, "body": {"files": {"customField": []},
// "params": {"param": [{"key","value"}...]}}} with the keys "qyid", "qylx",
// "token", "type", "date", "version", "content" in that order; content is the
// page's JSON.
nlohmann::ordered_json HotSpotRecord(const std::string& qyid, const std::string& theme, const std::string& type,
                                     const std::string& date, const std::string& version,
                                     const nlohmann::ordered_json& content);

// Builds the record of theme and type over content for the agency and the current
// application, dated now, and hands it to the host's send operation with the
// parameter AppVer. Returns the send operation's result (0 sent).
int32_t SendHotSpotRecord(const std::string& theme, const std::string& type, const nlohmann::ordered_json& content);

}  // namespace ktrx

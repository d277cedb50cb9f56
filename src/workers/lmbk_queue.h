// The requests waiting for the bookkeeping-platform synchronisation worker
// ("upload_hdxx" and the others): JSON texts, first in first out.
#pragma once

#include <string>
#include <vector>

namespace ktrx {

void QueueLmbkRequest(const std::string& json);
// Takes every waiting request, oldest first.
std::vector<std::string> TakeLmbkRequests();

}  // namespace ktrx

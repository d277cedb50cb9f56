// Usage statistics: lines of timing information (a category such as "云备份性能",
// an operation such as "首次备份", a free text and the elapsed milliseconds) that
// travel with the hot-spot collection to the maker.
#pragma once

#include <cstdint>
#include <string>

namespace ktrx {

// Adds one usage line: a hot-spot record whose theme is category and whose type is
// operation, with the content {"text": extra, "elapsed": elapsedMs}. Never throws;
// a failure is logged. Returns 0 when the host took the line, -1 otherwise.
int32_t RecordUsageLine(const std::string& category, const std::string& operation, const std::string& extra,
                        const std::string& elapsedMs);

}  // namespace ktrx

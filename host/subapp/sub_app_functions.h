// The sub-application stand-ins' function codes. A function code with no handler
// registered through RegisterFunction (host/host.h) answers from a file in the
// sub-application's folder:
//   SubApps/<code>/Functions/<func>.ini
//     [Result] Code         (default 0: the function's result; non-zero is a failure)
//              ResultMsgStr (the message written back into the parameter text)
//     [Params] every key is written back into the parameter text as key=value
//              (an entry of that key already there takes the new value)
// No file: the function code is unknown (ExecuteFuncEx answers -1).
//
// Every function run (registered, from a file or unknown) is recorded with the
// parameter text as it came in, so a test can see what ran. With host.ini
// [Host] RecordFunctionRuns=1 each run is also appended to "PlatData/FunctionRuns.jsonl"
// under the root as {"app","func","params"} (one JSON object a line), which a test
// reads from a host it runs as another process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ktrx::host {

// The answer of SubApps/<appCode>/Functions/<funcCode>.ini to params, or nothing
// when there is no such file (or the codes are no plain file names).
std::optional<int32_t> RunSubAppFunctionFile(const std::string& appCode, const std::string& funcCode,
                                             std::string& params);

struct FunctionRun {
  std::string app, func, params;  // params: the text the caller passed in
};

// Records one run (ExecuteFuncEx does, before it runs the function).
void RecordFunctionRun(const std::string& appCode, const std::string& funcCode, const std::string& params);
// The runs recorded in this process, oldest first.
std::vector<FunctionRun> FunctionRuns();
void ClearFunctionRuns();
// The runs a host wrote to "PlatData/FunctionRuns.jsonl" under root (with a trailing "/").
std::vector<FunctionRun> ReadRecordedFunctionRuns(const std::string& root);

}  // namespace ktrx::host

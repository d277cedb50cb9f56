// The host's module library: paths, the current sub-application and user,
// configuration parameters, files, function codes and the host's log. Exported by
// libModuleLib.so with C linkage; texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define KTRX_HOST_API extern "C" __attribute__((visibility("default")))

namespace ktrx {

struct INamedValues;

// The information record of a sub-application.
struct SubAppInfo {
  std::string code;         // application code, e.g. "56"
  std::string name;         // display name
  std::string path;         // its folder, with a trailing "/"
  std::string productCode;  // product code of the sub-system
};

}  // namespace ktrx

// The host application's folder (the agency root), with a trailing "/".
KTRX_HOST_API std::string GetAppPath();
// The folder of a sub-application, with a trailing "/"; empty for an empty or
// unknown code.
KTRX_HOST_API std::string GetSubAppPath(const std::string& appCode);
// The current user's folder of a sub-application, with a trailing "/".
KTRX_HOST_API std::string GetSubAppUserPath(const std::string& appCode);
// The current user's settings file of a sub-application.
KTRX_HOST_API std::string GetSubAppUserConfigFile(const std::string& appCode);
// Fills info for a configured sub-application; false when it is unknown.
KTRX_HOST_API bool GetpSubAppInfo(const std::string& appCode, ktrx::SubAppInfo* info);
KTRX_HOST_API std::string GetCurSubAppCode();
// The sub-application whose folder holds path; false when none does.
KTRX_HOST_API bool GetSubAppMoudleByPath(const std::string& path, ktrx::SubAppInfo* info);
// The current user's code and name.
KTRX_HOST_API std::string GetCurUserCode();
KTRX_HOST_API std::string GetCurUserName();
// The host's main window: an IHostMainFrame (ktrx/host/main_frame.h); nil when the
// host runs without one.
KTRX_HOST_API void* GetMainFrameHandle();
// The host's value objects, owned by the host and kept for the process: the
// current user's information and the current company's (its named texts "QYMC",
// "QYSBH", ... and the sub-record "QYGSXX" of its tax registration).
KTRX_HOST_API ktrx::INamedValues* GetUserInfoVO();
KTRX_HOST_API ktrx::INamedValues* GetCompanyInfoVO();
// Reads a whole file; false (text empty) when it cannot be read.
KTRX_HOST_API bool ReadFileToStr(const std::string& fileName, std::string& text);
// Runs a host function code with a parameter text. 0 on success; an unknown code
// answers -1 with "ResultMsgStr=功能点[<app>-<func>]不存在！" in the parameters.
KTRX_HOST_API int32_t ExecuteFunc(const std::string& appCode, const std::string& funcCode, const std::string& params);
// The same with the parameter text in and out. The parameters travel in a buffer of
// kExecuteFuncBufferSize bytes: longer results are cut there.
KTRX_HOST_API int32_t ExecuteFuncEx(const std::string& appCode, const std::string& funcCode, std::string& params);
inline constexpr size_t kExecuteFuncBufferSize = 102400;
KTRX_HOST_API bool ISRunAtQPT5();
// The parameters the host program was started with after its own options (the
// single sign-on start passes "LmbkParams=<hex>" this way); empty when none.
KTRX_HOST_API std::vector<std::string> GetProgramParams();
KTRX_HOST_API void WriteLog(const std::string& text);
KTRX_HOST_API void WriteDebugLog(const std::string& text);
// A value of the current user's settings; the default when the key is missing.
KTRX_HOST_API std::string GetUserConfigParam(const std::string& section, const std::string& key,
                                             const std::string& defaultValue);
// The block a host published process-wide under a class name (the log helper's
// "_com.quillon.servcie.loghelperclass"); nil when none is published.
KTRX_HOST_API void* LookupPublishedBlock(const char* className);

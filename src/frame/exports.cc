// The three functions the host calls.
#include <exception>

#include "frame/log.h"
#include "frame/registry.h"
#include "frame/services.h"
#include "util/encoding.h"

namespace ktrx::detail {
std::vector<ServiceProc> InitProcs();
std::vector<ServiceProc> FinalProcs();
}  // namespace ktrx::detail

using namespace ktrx;

namespace {

void SetError(BStr* error, std::string_view text) {
  if (!error) return;
  SysFreeString(*error);
  *error = nullptr;
  if (text.empty()) return;
  std::u16string w = Utf8ToUtf16(text);
  *error = SysAllocStringLen(w.data(), static_cast<uint32_t>(w.size()));
}

}  // namespace

const TServerClassRec* GetServiceClass_50F165E61988(const char16_t* name, BStr* error) {
  try {
    SetError(error, {});
    std::string key = Utf16ToUtf8(name);
    if (const TServerClassRec* rec = FindServiceClass(key)) return rec;
    SetError(error, Format("%s服务不存在或尚未注册！", key));
    return nullptr;
  } catch (const std::exception& e) {
    SetError(error, e.what());
    return nullptr;
  } catch (...) {
    SetError(error, "unknown exception");
    return nullptr;
  }
}

void ServicesInit_50F165E61988(int32_t) {
  std::vector<ServiceProc> procs = detail::InitProcs();
  for (size_t i = 0; i < procs.size(); ++i) {
    if (!procs[i]) continue;
    try {
      procs[i]();
    } catch (const std::exception& e) {
      LogErrorFmt("[ServicesInit_50F165E61988]ServicesInitList[%d]" "%s", static_cast<int>(i),
                  std::string(e.what()).empty() ? "" : std::string(":") + e.what());
    } catch (...) {
      LogErrorFmt("[ServicesInit_50F165E61988]ServicesInitList[%d]", static_cast<int>(i));
    }
  }
}

void ServicesFinal_50F165E61988() {
  std::vector<ServiceProc> procs = detail::FinalProcs();
  for (size_t n = procs.size(); n-- > 0;) {
    if (!procs[n]) continue;
    try {
      procs[n]();
    } catch (const std::exception& e) {
      LogErrorFmt("[ServicesFinal_50F165E61988]ServicesFinalList[%d]" "%s", static_cast<int>(n),
                  std::string(e.what()).empty() ? "" : std::string(":") + e.what());
    } catch (...) {
      LogErrorFmt("[ServicesFinal_50F165E61988]ServicesFinalList[%d]", static_cast<int>(n));
    }
  }
  // The services this module cached belong to a host that is about to unload it.
  ClearServiceCache();
}

// The host's service cache and lookup by pseudo-URL.
#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "host/host.h"
#include "ktrx/host/servicelib.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

struct ServiceLib {
  std::mutex mu;
  std::map<std::string, ComPtr<IInterface>> cache;        // url -> service
  std::map<std::string, GetServiceClassFn> libraries;     // lower-case library -> records
  std::map<std::string, HostServiceFactory> hostServices;  // lower-case name -> factory
  std::map<std::string, HostServiceFactory> beside;        // lower-case "library/name" -> factory
};

ServiceLib& Lib() {
  static ServiceLib* lib = new ServiceLib;  // lives as long as the process
  return *lib;
}

thread_local std::string t_last_error;

struct ParsedUrl {
  std::string library;
  std::string name;
  std::string query;
};

bool ParseUrl(const std::string& url, ParsedUrl& out) {
  static const std::string kScheme = "svrlib://";
  if (url.size() <= kScheme.size() || !EqualsIgnoreCase(url.substr(0, kScheme.size()), kScheme)) return false;
  std::string rest = url.substr(kScheme.size());
  size_t slash = rest.find('/');
  if (slash == std::string::npos || slash == 0) return false;
  out.library = rest.substr(0, slash);
  std::string tail = rest.substr(slash + 1);
  size_t q = tail.find('?');
  out.name = tail.substr(0, q);
  out.query = q == std::string::npos ? std::string() : tail.substr(q + 1);
  return !out.name.empty();
}

}  // namespace

void RegisterHostService(const std::string& name, HostServiceFactory factory) {
  std::lock_guard lock(Lib().mu);
  Lib().hostServices[AsciiLower(name)] = std::move(factory);
}

void RegisterBesideModuleService(const std::string& library, const std::string& name, HostServiceFactory factory) {
  std::lock_guard lock(Lib().mu);
  Lib().beside[AsciiLower(library + "/" + name)] = std::move(factory);
}

std::vector<std::string> HostServiceNames() {
  std::lock_guard lock(Lib().mu);
  std::vector<std::string> names;
  for (auto& [k, v] : Lib().hostServices) names.push_back(k);
  return names;
}

void ClearServiceCache() {
  std::map<std::string, ComPtr<IInterface>> drop;
  std::lock_guard lock(Lib().mu);
  drop.swap(Lib().cache);
}

}  // namespace ktrx::host

using namespace ktrx;
using namespace ktrx::host;

HResult SvrLibFindService(const char16_t* url, const Guid* iid, void** out) {
  if (!url || !iid || !out) return kE_Pointer;
  *out = nullptr;
  ComPtr<IInterface> svc;
  {
    std::lock_guard lock(Lib().mu);
    auto it = Lib().cache.find(AsciiLower(Utf16ToUtf8(url)));
    if (it == Lib().cache.end()) return kE_Fail;
    svc = it->second;
  }
  return svc->QueryInterface(*iid, out);
}

HResult SvrLibCreateService(const char16_t* urlW, const Guid* iid, void** out) {
  if (!urlW || !iid || !out) return kE_Pointer;
  *out = nullptr;
  std::string url = Utf16ToUtf8(urlW);
  ParsedUrl u;
  if (!ParseUrl(url, u)) {
    t_last_error = "服务地址[" + url + "]格式错误！";
    return kE_InvalidArg;
  }
  try {
    if (EqualsIgnoreCase(u.library, "servicelib")) {
      HostServiceFactory factory;
      {
        std::lock_guard lock(Lib().mu);
        auto it = Lib().hostServices.find(AsciiLower(u.name));
        if (it != Lib().hostServices.end()) factory = it->second;
      }
      if (!factory) {
        t_last_error = u.name + "服务不存在或尚未注册！";
        return kE_Fail;
      }
      ComPtr<IInterface> svc = factory(u.query);
      if (!svc) {
        t_last_error = "服务[" + url + "]创建失败！";
        return kE_Fail;
      }
      HResult hr = svc->QueryInterface(*iid, out);
      if (hr != kS_OK) t_last_error = "服务[" + url + "]不支持所需接口！";
      return hr;
    }
    GetServiceClassFn get = nullptr;
    {
      std::lock_guard lock(Lib().mu);
      auto it = Lib().libraries.find(AsciiLower(u.library));
      if (it != Lib().libraries.end()) get = it->second;
    }
    if (!get) {
      t_last_error = "服务库[" + u.library + "]不存在！";
      return kE_Fail;
    }
    std::u16string name = Utf8ToUtf16(u.name);
    BStr err = nullptr;
    const TServerClassRec* rec = get(name.c_str(), &err);
    if (!rec) {
      HostServiceFactory beside;
      {
        std::lock_guard lock(Lib().mu);
        auto it = Lib().beside.find(AsciiLower(u.library + "/" + u.name));
        if (it != Lib().beside.end()) beside = it->second;
      }
      if (ComPtr<IInterface> svc = beside ? beside(u.query) : nullptr) {
        SysFreeString(err);
        HResult hr = svc->QueryInterface(*iid, out);
        if (hr != kS_OK) t_last_error = "服务[" + url + "]不支持所需接口！";
        return hr;
      }
      t_last_error = Utf16ToUtf8(err);
      SysFreeString(err);
      return kE_Fail;
    }
    SysFreeString(err);
    // The object's creation parameters: its name, then the query's pairs.
    std::string params = "ServerName=" + u.name;
    if (!u.query.empty()) params += ";";
    for (char c : u.query) params += c == '&' ? ';' : c;
    std::u16string p = Utf8ToUtf16(params);
    void* obj = rec->CreateInstance(rec, p.c_str());
    if (!obj) {
      t_last_error = "服务[" + url + "]创建失败！";
      return kE_Fail;
    }
    if (!rec->GetInterface(rec, obj, iid, out)) {
      rec->FreeInstance(rec, obj);
      t_last_error = "服务[" + url + "]不支持所需接口！";
      return kE_NoInterface;
    }
    return kS_OK;
  } catch (const std::exception& e) {
    t_last_error = e.what();
    return kE_Fail;
  }
}

HResult SvrLibAddService(const char16_t* url, IInterface* service) {
  if (!url || !service) return kE_Pointer;
  std::lock_guard lock(Lib().mu);
  Lib().cache[AsciiLower(Utf16ToUtf8(url))] = ComPtr<IInterface>(service);
  return kS_OK;
}

HResult SvrLibRemoveService(const char16_t* url) {
  if (!url) return kE_Pointer;
  ComPtr<IInterface> drop;
  std::lock_guard lock(Lib().mu);
  auto it = Lib().cache.find(AsciiLower(Utf16ToUtf8(url)));
  if (it == Lib().cache.end()) return kS_False;
  drop = std::move(it->second);
  Lib().cache.erase(it);
  return kS_OK;
}

HResult SvrLibRegisterLibrary(const char16_t* library, GetServiceClassFn getServiceClass) {
  if (!library || !getServiceClass) return kE_Pointer;
  std::lock_guard lock(Lib().mu);
  Lib().libraries[AsciiLower(Utf16ToUtf8(library))] = getServiceClass;
  return kS_OK;
}

HResult SvrLibUnregisterLibrary(const char16_t* library) {
  if (!library) return kE_Pointer;
  std::lock_guard lock(Lib().mu);
  Lib().libraries.erase(AsciiLower(Utf16ToUtf8(library)));
  return kS_OK;
}

const char* SvrLibLastError() { return t_last_error.c_str(); }

namespace ktrx::host {

std::string DefaultModulePath() {
  if (const char* env = std::getenv("KTRX_MODULE")) return env;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&DefaultModulePath), &info) != 0 && info.dli_fname)
    return (std::filesystem::path(info.dli_fname).parent_path() / "libktrx.so").string();
  return "libktrx.so";
}

LoadedModule::LoadedModule(const std::string& path, const std::string& library) : library_(library) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error(std::string("cannot load module: ") + dlerror());
  get_ = reinterpret_cast<GetServiceClassFn>(dlsym(handle_, kGetServiceClassExport));
  init_ = reinterpret_cast<ServicesInitFn>(dlsym(handle_, kServicesInitExport));
  final_ = reinterpret_cast<ServicesFinalFn>(dlsym(handle_, kServicesFinalExport));
  if (!get_ || !init_ || !final_) {
    dlclose(handle_);
    throw std::runtime_error("module lacks its exports: " + path);
  }
  std::u16string lib = Utf8ToUtf16(library_);
  SvrLibRegisterLibrary(lib.c_str(), get_);
}

LoadedModule::~LoadedModule() {
  if (started_) Finish();
  // Services of the module must be gone before its code is.
  ClearServiceCache();
  std::u16string lib = Utf8ToUtf16(library_);
  SvrLibUnregisterLibrary(lib.c_str());
  dlclose(handle_);
}

void LoadedModule::Start() {
  started_ = true;
  finished_ = false;
  init_(0);
}

void LoadedModule::Finish() {
  if (finished_) return;
  finished_ = true;
  final_();
}

const TServerClassRec* LoadedModule::GetServiceClass(const std::string& name, std::string* error) const {
  std::u16string w = Utf8ToUtf16(name);
  BStr err = nullptr;
  const TServerClassRec* rec = get_(w.c_str(), &err);
  if (error) *error = Utf16ToUtf8(err);
  SysFreeString(err);
  return rec;
}

}  // namespace ktrx::host

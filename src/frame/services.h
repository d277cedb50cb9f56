// Service lookup by pseudo-URL and the module-wide getters that keep each service
// once created. A getter asks the host's cache first, then has the host create the
// service, adds it to the cache and keeps it; when creation fails it logs and
// throws ServiceError("服务[<url>]创建失败！").
#pragma once

#include <stdexcept>
#include <string>

#include "ktrx/com.h"

namespace ktrx {

class ServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Find in the host's cache, else create (not added to the cache). Nil on failure.
ComPtr<IInterface> LookupService(const std::string& url, const Guid& iid);
// The getter algorithm for url and iid, with a module-wide cache per url. Throws
// ServiceError when the service cannot be created.
ComPtr<IInterface> GetCachedService(const std::string& url, const Guid& iid);
// Drops every cached service (module shut-down, tests).
void ClearServiceCache();

template <class I>
ComPtr<I> GetService(const std::string& url) {
  ComPtr<IInterface> p = GetCachedService(url, I::kIID);
  return ComPtr<I>::Adopt(static_cast<I*>(p.Detach()));
}

inline constexpr const char* kModuleLibrary = "velmora.ktrx";
inline std::string ModuleServiceUrl(const std::string& name) { return "svrlib://velmora.ktrx/" + name; }
inline std::string HostServiceUrl(const std::string& name) { return "svrlib://servicelib/" + name; }

// The getters. Each is a template over its interface so that this header needs no
// interface header: a caller includes the interface it uses and calls GetAppContext().
struct ITaxAgencyAppContext;
struct IDataManagerMgr;
struct ITaxAgencyServerList;
struct IKTRXUserConfig;
struct IKTRXSysConfig;
struct IKTRXSBZTCookie;
struct IKTRXAppManager;
struct IBaseFuncManager;
struct IPlatformManager;
struct IPlatCompanyManager;
struct IListService;
struct ISOService;
struct IRestfulService;

template <class I = ITaxAgencyAppContext>
ComPtr<I> GetAppContext() { return GetService<I>("svrlib://velmora.ktrx/TaxAgencyAppContext.svr"); }
template <class I = IDataManagerMgr>
ComPtr<I> GetDataManager() { return GetService<I>("svrlib://velmora.ktrx/DataManager.svr"); }
template <class I = ITaxAgencyServerList>
ComPtr<I> GetTaxAgencyServerList() { return GetService<I>("svrlib://velmora.ktrx/TaxAgencyServerList.svr"); }
template <class I = IKTRXUserConfig>
ComPtr<I> GetUserConfig() { return GetService<I>("svrlib://velmora.ktrx/KTRXUserConfig.svr"); }
template <class I = IKTRXSysConfig>
ComPtr<I> GetSysConfig() { return GetService<I>("svrlib://velmora.ktrx/KTRXSysConfig.svr"); }
template <class I = IKTRXSBZTCookie>
ComPtr<I> GetSBZTCookie() { return GetService<I>("svrlib://velmora.ktrx/KTRXSBZTCookie.svr"); }
template <class I = IKTRXAppManager>
ComPtr<I> GetAppManager() { return GetService<I>("svrlib://velmora.ktrx/KTRXAppManager.svr"); }
template <class I = IBaseFuncManager>
ComPtr<I> GetBaseFuncManager() { return GetService<I>("svrlib://servicelib/BaseFuncManager.svr"); }
template <class I = IPlatformManager>
ComPtr<I> GetPlatformManager() { return GetService<I>("svrlib://servicelib/PlatformManager.svr"); }
template <class I = IPlatCompanyManager>
ComPtr<I> GetPlatCompanyManager() { return GetService<I>("svrlib://servicelib/PlatCompanyManager.svr"); }
template <class I = IListService>
ComPtr<I> GetListService() { return GetService<I>("svrlib://servicelib/ListService.svr"); }
template <class I = ISOService>
ComPtr<I> GetSOService() { return GetService<I>("svrlib://servicelib/SOService.svr"); }
template <class I = IRestfulService>
ComPtr<I> GetRestfulService() { return GetService<I>("svrlib://servicelib/restful.svr"); }

}  // namespace ktrx

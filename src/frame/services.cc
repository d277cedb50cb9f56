#include "frame/services.h"

#include <map>
#include <mutex>

#include "frame/log.h"
#include "ktrx/host/servicelib.h"
#include "util/encoding.h"

namespace ktrx {
namespace {

struct Cache {
  std::mutex mu;
  std::map<std::string, ComPtr<IInterface>> byUrl;  // url and interface -> service
  // Held while a service is found or created, so that threads asking for the same
  // service at once get one instance. Recursive: a service's constructor may ask
  // for others.
  std::recursive_mutex creating;
};

Cache& GetCache() {
  static Cache cache;
  return cache;
}

std::string CacheKey(const std::string& url, const Guid& iid) {
  return url + "|" + std::string(reinterpret_cast<const char*>(&iid), sizeof iid);
}

}  // namespace

ComPtr<IInterface> LookupService(const std::string& url, const Guid& iid) {
  std::u16string wide = Utf8ToUtf16(url);
  ComPtr<IInterface> p;
  if (SvrLibFindService(wide.c_str(), &iid, p.PutVoid()) == kS_OK && p) return p;
  if (SvrLibCreateService(wide.c_str(), &iid, p.PutVoid()) == kS_OK && p) return p;
  return nullptr;
}

ComPtr<IInterface> GetCachedService(const std::string& url, const Guid& iid) {
  Cache& c = GetCache();
  auto cached = [&]() -> ComPtr<IInterface> {
    std::lock_guard lock(c.mu);
    auto it = c.byUrl.find(CacheKey(url, iid));
    return it != c.byUrl.end() ? it->second : nullptr;
  };
  if (ComPtr<IInterface> p = cached()) return p;
  std::lock_guard creating(c.creating);
  if (ComPtr<IInterface> p = cached()) return p;
  std::u16string wide = Utf8ToUtf16(url);
  ComPtr<IInterface> p;
  if (SvrLibFindService(wide.c_str(), &iid, p.PutVoid()) != kS_OK || !p) {
    if (SvrLibCreateService(wide.c_str(), &iid, p.PutVoid()) != kS_OK || !p) {
      std::string msg = Format("服务[%s]创建失败！", url);
      LogError(msg);
      throw ServiceError(msg);
    }
    SvrLibAddService(wide.c_str(), p.get());
  }
  std::lock_guard lock(c.mu);
  auto [it, inserted] = c.byUrl.emplace(CacheKey(url, iid), p);
  return it->second;
}

void ClearServiceCache() {
  Cache& c = GetCache();
  std::map<std::string, ComPtr<IInterface>> drop;
  {
    std::lock_guard lock(c.mu);
    drop.swap(c.byUrl);
  }
}

}  // namespace ktrx

#include "frame/services.h"

#include <map>
#include <mutex>
#include <optional>

#include "frame/in_flight.h"
#include "frame/log.h"
#include "ktrx/host/servicelib.h"
#include "util/encoding.h"

namespace ktrx {
namespace {

struct Cache {
  std::mutex mu;
  std::map<std::string, ComPtr<IInterface>> byUrl;  // url and interface -> service
  // The services being found or created: threads asking for the same service at
  // once get one instance, and no lock is held while the host creates it (its
  // constructor may ask for other services, from this thread or another).
  InFlight<std::string> creating;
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
  std::string key = CacheKey(url, iid);
  std::optional<InFlight<std::string>::Guard> creating;
  {
    std::unique_lock lock(c.mu);
    // A service asking for itself while it is made gets no second guard.
    bool first = c.creating.WaitFor(lock, key);
    auto it = c.byUrl.find(key);
    if (it != c.byUrl.end()) return it->second;
    if (first) creating.emplace(c.creating, c.mu, key);
  }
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
  auto [it, inserted] = c.byUrl.emplace(key, p);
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

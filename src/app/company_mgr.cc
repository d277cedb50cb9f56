#include "app/company_mgr.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>

#include "frame/log.h"
#include "frame/paths.h"

namespace ktrx {
namespace {

void* Entry(const char* name) {
  static std::mutex mu;
  static void* handle = nullptr;
  std::lock_guard lock(mu);
  if (!handle) {
    std::string path = TCompanyMgr::LibraryPath();
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      throw std::runtime_error("企业管理库[" + path + "]加载失败：" + (why ? why : ""));
    }
  }
  void* f = dlsym(handle, name);
  if (!f) throw std::runtime_error(std::string("企业管理库中没有函数[") + name + "]");
  return f;
}

template <class Fn>
Fn Get(const char* name) {
  return reinterpret_cast<Fn>(Entry(name));
}

}  // namespace

std::string TCompanyMgr::LibraryPath() { return ModuleFolder() + kCompanyMgrLibraryName; }

int32_t TCompanyMgr::CallBackToWriteQYJCXX(const std::string& qyid, INamedValues* list) {
  return Get<CallBackToWriteQYJCXXFn>("CallBackToWriteQYJCXX")(qyid, list);
}

int32_t TCompanyMgr::CallBackToWriteQYGSXX(const std::string& qyid, INamedValues* list) {
  return Get<CallBackToWriteQYGSXXFn>("CallBackToWriteQYGSXX")(qyid, list);
}

std::string TCompanyMgr::GetHZOldNsrsbh(const std::string& nsrsbh) {
  return Get<GetHZOldNsrsbhFn>("GetHZOldNsrsbh")(nsrsbh);
}

ComPtr<ICACheck> TCompanyMgr::CACommonCheck() {
  ComPtr<ICACheck> check;
  if (Get<CACommonCheckFn>("CACommonCheck")(check.Put()) != 0 || !check)
    throw std::runtime_error("企业管理库未提供CA校验接口");
  return check;
}

}  // namespace ktrx

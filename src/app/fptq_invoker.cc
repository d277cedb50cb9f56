#include "app/fptq_invoker.h"

#include <dlfcn.h>

#include <nlohmann/json.hpp>

#include "app/gd_to_tysb_xml.h"
#include "frame/log.h"
#include "frame/paths.h"

namespace ktrx {

TFptqInvoker::TFptqInvoker(const std::string& libraryPath) {
  handle_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    load_error_ = "发票工具[" + libraryPath + "]加载失败：" + (why ? why : "");
    LogError("[TFptqInvoker.Create]" + load_error_);
    return;
  }
  download_ = reinterpret_cast<FptqDownLoadQyInvoiceFn>(dlsym(handle_, kFptqDownLoadEntry));
  export_ = reinterpret_cast<FptqGetInvoiceForSBXTFn>(dlsym(handle_, kFptqExportEntry));
}

TFptqInvoker::~TFptqInvoker() {
  if (handle_) dlclose(handle_);
}

std::string TFptqInvoker::LibraryPath() { return ModuleFolder() + kFptqToolFolder + kFptqToolLibraryName; }

TFptqInvoker& TFptqInvoker::Instance() {
  // Kept for the life of the process: unloading the tool while the process ends
  // would run its libraries' finalisers twice.
  static TFptqInvoker* invoker = new TFptqInvoker(LibraryPath());
  return *invoker;
}

bool TFptqInvoker::DownLoadQyInvoice(const std::string& nsrsbh, const std::string& owner, const std::string& fpny,
                                     const std::string& folder, const std::string& appCode, std::string& reply) {
  reply.clear();
  if (!download_) {
    std::string error = handle_ ? std::string(kFptqDownLoadEntry) + " 函数不存在" : load_error_;
    reply = nlohmann::json{{"errorcode", "9999"}, {"error", error}}.dump();
    return false;
  }
  return download_(nsrsbh, owner, fpny, folder, appCode, reply);
}

bool TFptqInvoker::ExportFpToFile(const std::string& nsrsbh, const std::string& fpny, const std::string& file,
                                  const std::string& appCode, std::string& message) {
  message.clear();
  if (!export_) {
    message = handle_ ? std::string(kFptqExportEntry) + " 函数不存在" : load_error_;
    return false;
  }
  return export_(nsrsbh, fpny, file, appCode, message);
}

bool TFptqInvoker::GD_To_TYSBXml(const std::string& text, const std::string& nsrsbh, const std::string& oldNsrsbh,
                                 std::string& output, std::string& error) {
  return GdToTysbXml(text, nsrsbh, oldNsrsbh, output, error);
}

}  // namespace ktrx

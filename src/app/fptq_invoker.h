// TFptqInvoker: the module's gateway to the invoice download tool beside it
// (kFptqToolFolder + kFptqToolLibraryName under the module's folder, loaded by
// absolute path, never from a search path). One instance per process, created by
// the application manager's business start-up or on first use, kept for the life
// of the process.
#pragma once

#include <string>

#include "ktrx/host/fptq_tool.h"

namespace ktrx {

class TFptqInvoker {
 public:
  explicit TFptqInvoker(const std::string& libraryPath);
  ~TFptqInvoker();
  TFptqInvoker(const TFptqInvoker&) = delete;
  TFptqInvoker& operator=(const TFptqInvoker&) = delete;

  // The process-wide invoker over LibraryPath().
  static TFptqInvoker& Instance();
  static std::string LibraryPath();

  // The tool's download (see FptqDownLoadQyInvoiceFn). A library without the entry
  // answers false with a reply naming it.
  bool DownLoadQyInvoice(const std::string& nsrsbh, const std::string& owner, const std::string& fpny,
                         const std::string& folder, const std::string& appCode, std::string& reply);
  // The tool's export to file; false with the tool's message, or
  // "GetInvoiceForSBXT 函数不存在" when the library lacks that entry.
  bool ExportFpToFile(const std::string& nsrsbh, const std::string& fpny, const std::string& file,
                      const std::string& appCode, std::string& message);
  // The stored invoice text in the unified declaration form (GdToTysbXml).
  bool GD_To_TYSBXml(const std::string& text, const std::string& nsrsbh, const std::string& oldNsrsbh,
                     std::string& output, std::string& error);

 private:
  void* handle_ = nullptr;
  FptqDownLoadQyInvoiceFn download_ = nullptr;
  FptqGetInvoiceForSBXTFn export_ = nullptr;
  std::string load_error_;
};

}  // namespace ktrx

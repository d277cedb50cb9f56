// TCompanyMgr: the company-manager library beside the module, loaded on first use
// by absolute path from the module's own folder (never from a search path) and
// kept for the life of the process.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/host/company_mgr_lib.h"
#include "ktrx/host/list_service.h"

namespace ktrx {

class TCompanyMgr {
 public:
  // Each throws std::runtime_error when the library or its entry cannot be loaded.
  static int32_t CallBackToWriteQYJCXX(const std::string& qyid, INamedValues* list);
  static int32_t CallBackToWriteQYGSXX(const std::string& qyid, INamedValues* list);
  static std::string GetHZOldNsrsbh(const std::string& nsrsbh);
  static ComPtr<ICACheck> CACommonCheck();

  // The library's file: the module's folder and kCompanyMgrLibraryName.
  static std::string LibraryPath();
};

}  // namespace ktrx

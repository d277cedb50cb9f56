// The data-management tool "svrlib://velmora.ktrx/DataMgrUtil.svr": it comes from
// beside the module (no class of the module registers the name). The module asks
// it for a data tool and lets the tool back chosen companies' databases up into a
// folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ktrx/com.h"

namespace ktrx {

// Asks the calling page a question while the backup runs: question is JSON text;
// answer the page's reply as JSON text, empty when there is none.
using DataToolAskPageProc = void (*)(const std::string& question, std::string& answer);
// Hands two texts to the host's base functions; 0 when they report success.
using DataToolBaseFuncProc = int32_t (*)(const std::string& first, const std::string& second);

struct IDataTool : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{6F1C2B7E-3D94-4A58-9E07-B52C8D41A3F6}");

  // Splits text at every separator into list (empty pieces dropped, pieces trimmed).
  virtual void SplitText(const std::string& text, const std::string& separator, std::vector<std::string>& list) = 0;
  // Backs up every database file of the listed companies (";"-separated tax
  // numbers) into targetFolder (absolute, ending in a separator): one archive
  // "<nsrsbh>.zip" per company. 0 on success, -1 with message on failure; other
  // codes: the backup stopped (message says why). showProgress and silent: see
  // the tool.
  virtual int32_t Backup(const std::string& qylist, const std::string& targetFolder, int32_t agencyMode,
                         int32_t agencyKind, std::string& message, DataToolBaseFuncProc baseFunc,
                         DataToolAskPageProc askPage, bool showProgress, bool silent) = 0;

 protected:
  ~IDataTool() = default;
};

struct IDataMgrUtil : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{B83E0D5A-71C6-4F29-8A14-0C9E6B27D5F3}");

  // A data tool for a product (the two codes) in a mode; nil on failure.
  virtual ComPtr<IDataTool> CreateDataTool(int32_t mode, const std::string& productCode,
                                           const std::string& callerCode, int32_t flags) = 0;

 protected:
  ~IDataMgrUtil() = default;
};

}  // namespace ktrx

// TTaxInfoManager: the tax groups and items of "TaxInfoMap.xml" (no table).
#pragma once

#include "datamgr/data_manager_base.h"

namespace ktrx {

// Each channel becomes a tax group (code and name from channelCode, channelName),
// each of its items a tax kind of the group with the item's attributes.
class TTaxInfoManager : public TDataManager<ITaxInfoManager> {
 public:
  explicit TTaxInfoManager(Env* env = nullptr) : TDataManager("TTaxInfoManager", env) {}
  int32_t Query(IKTRXTaxGroupList* list) override;
};

}  // namespace ktrx

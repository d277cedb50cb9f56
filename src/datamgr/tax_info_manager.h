// TTaxInfoManager: the tax groups and items of "TaxInfoMap.xml" (no table).
#pragma once

#include "datamgr/data_manager_base.h"
#include "datamgr/info_objects.h"

namespace ktrx {

// Group properties: channelCode, channelName; the group's items (its Children())
// carry the item attributes under their own names.
class TTaxInfoManager : public TDataManager<ITaxInfoManager> {
 public:
  TTaxInfoManager() : TDataManager("TTaxInfoManager") {}
  int32_t Query(IKTRXTaxGroupList* list) override;
};

}  // namespace ktrx

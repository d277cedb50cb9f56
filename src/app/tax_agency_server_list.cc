#include "app/tax_agency_server_list.h"

#include "frame/registry.h"

namespace ktrx {

int32_t TTaxAgencyServerList::Add(const std::string& appCode, ITaxAgencyServer* server) {
  if (!server) return -1;
  return items_.Add(appCode, server);
}

KTRX_REGISTER_SERVICE("TaxAgencyServerList.svr", TTaxAgencyServerList, true)

}  // namespace ktrx

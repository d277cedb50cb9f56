// The host's database service object (also "svrlib://servicelib/DBService.svr").
#pragma once

#include "ktrx/host/db.h"

namespace ktrx::host {

ComPtr<IDBService> DBService();

// Registers the host services "DBService.svr" and "DBConnection.svr" (done at load;
// again by a test that replaced one of them).
void RegisterDBServices();

}  // namespace ktrx::host

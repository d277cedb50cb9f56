// The host's database service object (also "svrlib://servicelib/DBService.svr").
#pragma once

#include "ktrx/host/db.h"

namespace ktrx::host {

ComPtr<IDBService> DBService();

}  // namespace ktrx::host

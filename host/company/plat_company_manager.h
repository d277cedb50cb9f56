// The host side of the company manager: the process's instance for the open
// agency root and what tests read of it.
#pragma once

#include <string>

#include "ktrx/host/plat_company_manager.h"

namespace ktrx::host {

// The company manager of the open root (the same object the service answers).
ComPtr<IPlatCompanyManager> HostCompanyManager();
// The switch handler installed on it (nil when none).
ComPtr<ICompanySwitchHandler> InstalledSwitchHandler();

}  // namespace ktrx::host

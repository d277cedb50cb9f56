// The cloud backup's part in changing the current company. Every event is logged;
// the cloud service installs the handler that acts on it.
#pragma once

#include <functional>
#include <string>

namespace ktrx {

// left: the company being left (empty when entering); entered: the company being
// entered (empty when leaving).
using EnterCompanyCloudHandler = std::function<void(const std::string& left, const std::string& entered)>;
void SetEnterCompanyCloudHandler(EnterCompanyCloudHandler handler);

// Runs the installed handler; an exception is logged and goes no further.
void EnterCompanyExecuteCloudEvent(const std::string& left, const std::string& entered);

}  // namespace ktrx

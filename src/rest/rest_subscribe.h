// TRestSubscribe "Subscribe.svr": the companies' subscriptions at the remote
// subscription service, and the subscription marks of the company list.
#pragma once

#include <string>

namespace ktrx {

// The subscription state of every company of the application context's list:
// json is an object of tax number -> true/false; reason "获取失败" when the remote
// service could not be asked (every company false then).
void GetBatchList(std::string& reason, std::string& json);

}  // namespace ktrx

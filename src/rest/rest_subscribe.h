// TRestSubscribe "Subscribe.svr": a company's subscription at the remote
// subscription service (read, create, change, cancel) and the business kinds that
// can be subscribed; GetBatchList gives the company list its subscription marks.
// Every remote call posts a form to the address of the system configuration's
// WEBHOST SubscribeHost; there is no built-in address.
#pragma once

#include <string>

#include "frame/restful_service.h"

namespace ktrx {

class TRestSubscribe : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPut(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoDelete(IRestfulRequest* request, IRestfulResponse* response) override;
};

// The service's base address with a trailing "/"; empty when it is not set.
std::string SubscribeBase();

// The remote operations. Each answers true on success with the result text, or
// false with the reason (the request's failure text, or the reply's).
bool GetSubscribeInfo(const std::string& base, const std::string& nsrsbh, const std::string& areaId,
                      std::string& result, std::string& reason);
bool SaveSubscribe(const std::string& base, const std::string& nsrsbh, const std::string& mobile,
                   const std::string& userName, const std::string& areaId, const std::string& bizList,
                   std::string& result, std::string& reason);
bool UpdateSubscribe(const std::string& base, const std::string& nsrsbh, const std::string& mobile,
                     const std::string& userName, const std::string& areaId, const std::string& bizList,
                     std::string& result, std::string& reason);
bool DeleteSubscribe(const std::string& base, const std::string& nsrsbh, const std::string& areaId,
                     std::string& result, std::string& reason);
bool GetBusinessList(const std::string& base, const std::string& areaId, std::string& result, std::string& reason);

// The subscription state of every company of the application context's list:
// json is an object of tax number -> true/false; reason "获取失败" when the remote
// service could not be asked (every company false then).
void GetBatchList(std::string& reason, std::string& json);

}  // namespace ktrx

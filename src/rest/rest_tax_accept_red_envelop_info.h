// TRestTaxAcceptRedEnvelopInfo "TaxAcceptRedEnvelopInfo.svr": whether the
// activity service runs a red-envelope activity for the agency's region and
// whether a company counts as an old or a new customer (PUT, requests signed with
// an MD5 digest), and the companies that may take part (GET).
#pragma once

#include <string>

#include "frame/restful_service.h"

namespace ktrx {

class TRestTaxAcceptRedEnvelopInfo : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPut(IRestfulRequest* request, IRestfulResponse* response) override;

 private:
  void GetOpenStatus(IRestfulRequest* request, IRestfulResponse* response);
  void GetOldOrNewShStatus(IRestfulRequest* request, IRestfulResponse* response);
  // The answer's JSON body, or false (logged under name) when the request failed.
  bool Ask(const char* name, const std::string& url, const std::string& body, std::string& reply);

  // Chosen by DoPut from the region.
  std::string actCode_;
  std::string appSecret_;
  bool signAppId_ = false;
};

// The activity's signature: the pairs actCode, appSecret, timestamp, appId (when
// given) and nsrsbh (when given), sorted by name (ordinal), joined with "&",
// hashed with MD5, in lower-case hex.
std::string RedEnvelopSign(const std::string& actCode, const std::string& appSecret, const std::string& timestamp,
                           const std::string& appId, const std::string& nsrsbh);

}  // namespace ktrx

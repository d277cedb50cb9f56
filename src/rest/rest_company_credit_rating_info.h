// TRestCompanyCreditRatingInfo "CompanyCreditRatingInfo.svr": the tax credit
// ratings of the agency's companies (GET "GetReportList", falling back to earlier
// years while none is rated) and one company's report (GET "GetReport") from the
// credit-report service, with signed requests and enciphered, zipped bodies.
#pragma once

#include <string>

#include "frame/restful_service.h"

namespace ktrx {

class TRestCompanyCreditRatingInfo : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;

 private:
  void GetReportList(IRestfulRequest* request, IRestfulResponse* response);
  void GetReport(IRestfulRequest* request, IRestfulResponse* response);

  std::string requestedYear_;  // the pjnd the page asked for
  std::string savedList_;      // that year's list while earlier years are tried
};

// The signing parts of a credit request.
// "440300" for a region starting "4403", else its first two digits and "0000".
std::string CreditRegion(const std::string& region);
// The string to sign: GET without a digest, POST with the body's.
std::string CreditStringToSign(const std::string& verb, const std::string& digest, const std::string& contentType,
                               const std::string& date, const std::string& url);
// MD5 (lower-case hex) of the encoded body passed once more through the encoder.
std::string CreditContentDigest(const std::string& body);
// True when a reply row carries a rating: pjjg, pjfs or reportId neither empty
// nor "null".
bool IsRatedRow(const std::string& pjjg, const std::string& pjfs, const std::string& reportId);

// The keys of the credit-report service (settings with built-in values).
std::string CreditSignKey();
std::string CreditDataKey();
// text zipped (level 6), enciphered with key and encoded; and back. Open throws
// std::runtime_error when a step fails.
std::string CreditSeal(const std::string& text, const std::string& key);
std::string CreditOpen(const std::string& text, const std::string& key);

}  // namespace ktrx

// TRestTaxSbssq "taxSbssq.svr": the default declaration period and the range a
// page may choose from (GET), and the change of the current period with the
// reload of the records that depend on it (PUT).
#pragma once

#include <string>

#include "frame/restful_service.h"

namespace ktrx {

class TRestTaxSbssq : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPut(IRestfulRequest* request, IRestfulResponse* response) override;
};

// The range of periods: the latest is the default period (last month, "YYYYMM")
// moved by offset months; the earliest is January two years before the latest's.
struct SbssqRange {
  std::string maxssq;
  std::string minssq;
};
SbssqRange SbssqRangeOf(const std::string& defaultPeriod, int offset);

// The period a PUT makes current: for the annual kind "Y" a year before the
// default period's becomes its December, any other the default period; for any
// other kind the period as given.
std::string NewCurrentSbssq(const std::string& sbsqtype, const std::string& sbssq, const std::string& defaultPeriod);

}  // namespace ktrx

// TRestCurrentCompany "currentCompany.svr": facts about companies' financial
// statements in a period (GET), the refresh of the current company (NOTIFY), the
// host's company points and context switches (POST) and making a company the
// current one (PUT).
#pragma once

#include <string>

#include "frame/restful_service.h"
#include "ktrx/declare_info.h"

namespace ktrx {

class TRestCurrentCompany : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;

  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoNotify(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;
  void DoPut(IRestfulRequest* request, IRestfulResponse* response) override;

  // The helpers answer 0, or -1 with the reason in the service's error information.
  // kind "KJZZ" or "SBZLDM"; qyidList: JSON text of an array of {"qyid": ...}; out:
  // the JSON array of the companies that have financial-statement declarations.
  int32_t GetCwbbInfos(const std::string& kind, const std::string& sbssq, const std::string& qyidList,
                       std::string& out);
  int32_t GetKjzzs(const std::string& sbssq, const std::string& qyidList, std::string& out);
  int32_t GetCwbbSbzldms(const std::string& sbssq, const std::string& qyidList, std::string& out);
  // Whether the statement of kind sbzldm may be declared for the period: out "1"
  // or "0".
  int32_t GetCwbbSbEnable(const std::string& qyid, const std::string& sbssq, const std::string& sbzldm,
                          std::string& out);
  // The declaration state of the statement in month "YYYYMM" ("0" when the company
  // has no declaration that month).
  int32_t GetCwbbSbzt(const std::string& qyid, const std::string& month, const std::string& sbzldm,
                      std::string& state);

  // The first month of the quarter a month belongs to for statements: the latest
  // of March, June, September and December not after it (January and February:
  // December of the year before). year and month in and out.
  static void QuarterStartOf(int& year, int& month);

 private:
  int32_t GetKjzz(const std::string& kind, const std::string& qyid, const std::string& appCode,
                  ITaxDeclareInfoList* records, std::string& out);
  // 0 passed, -1 silent stop, other: failed with message.
  int32_t CheckCompanyCA(const std::string& nsrsbh, std::string& message);
};

}  // namespace ktrx

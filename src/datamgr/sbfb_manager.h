// TSbfbManager: the report forms of the declarations (qy_sbfb), each with its
// filled report file kept as a zlib stream.
#pragma once

#include "datamgr/data_manager_base.h"

namespace ktrx {

// Report-form item properties: nsrsbh, sbssq, appcode, sbzldm, bbdm, bbmc, "flag"
// ("1"/"0", stored inverted in sfkb) and "bbwj" (the report file bytes).
class TSbfbManager : public TDataManager<ISbfbManager> {
 public:
  explicit TSbfbManager(Env* env = nullptr) : TDataManager("TSbfbManager", env) {}

  int32_t Query(ITaxDeclareReportInfoList* list, const std::string& nsrsbhs, const std::string& sbssq,
                bool includePrevYear, const std::string& sbzldms, const std::string& bbmc) override;
  int32_t Update(ITaxDeclareReportInfoV3* item) override;
  int32_t Update(ITaxDeclareReportInfoList* list, ProgressProc progress, bool useTrans) override;
  int32_t Delete(const std::string& nsrsbh, const std::string& sbssq, bool byList, const std::string& bbdms,
                 const std::string& appcode, const std::string& sbzldm) override;
  int32_t Delete(ITaxDeclareReportInfoV3* item) override;
  int32_t Delete(ITaxDeclareReportInfoList* list, ProgressProc progress, bool useTrans) override;
  int32_t GetSbfbRecordCount(int32_t& count) override;
  int32_t QueryToList(ITaxDeclareReportInfoList* list) override;

  int32_t QueryRows(Rows& rows, const std::string& nsrsbhs, const std::string& sbssq, bool includePrevYear,
                    const std::string& sbzldms, const std::string& bbmc);
  int32_t UpdateRow(const Row& item);

  static const std::vector<std::string>& ItemFields();

 private:
  // Runs the query and hands each kept row to sink.
  int32_t Scan(const std::string& nsrsbhs, const std::string& sbssq, bool includePrevYear,
               const std::string& sbzldms, const std::string& bbmc, const std::function<void(Row&)>& sink);
};

}  // namespace ktrx

// TSbzbManager: the declaration master records (qy_sbzb).
#pragma once

#include "datamgr/data_manager_base.h"

namespace ktrx {

// The financial-statement rule shared with the report forms: with system setting
// individuation/CWBB_SZ "1", a record of one of the financial-statement kinds is
// kept only when the user setting Sz_Cwbb_Code/<nsrsbh>_<sbssq> is empty or names
// its kind code (codes separated by "," or "|").
// ruleOn is FinancialStatementRuleOn(env), read once per query.
bool FinancialStatementRuleOn(Env& env);
bool KeepFinancialStatement(Env& env, bool ruleOn, const std::string& nsrsbh, const std::string& sbssq,
                            const std::string& sbzldm);
// "1" for "1" or "true" (any case), else "0".
const char* FlagText(const std::string& value);

class TSbzbManager : public TDataManager<ISbzbManager> {
 public:
  explicit TSbzbManager(Env* env = nullptr) : TDataManager("TSbzbManager", env) {}

  int32_t Query(ITaxDeclareInfoList* list, const std::string& nsrsbhs, const std::string& sbssq, bool includePrevYear,
                bool skipLengthCheck, const std::string& sbzldms) override;
  int32_t Update(ITaxDeclareInfoV2* item) override;
  int32_t Update(ITaxDeclareInfoList* list, ProgressProc progress, bool useTrans) override;
  int32_t QuerySe(const std::string& nsrsbh, const std::string& appcode, const std::string& sbzldm,
                  const std::string& sbssq, double& se) override;
  int32_t Delete(const std::string& nsrsbh, const std::string& sbssq, const std::string& appcode,
                 const std::string& sbzldm) override;
  int32_t Delete(const std::string& appcode, const std::string& nsrsbh, const std::string& sbssq1,
                 const std::string& sbssq2, const std::string& sbzldm, bool useTrans) override;
  int32_t QueryRdcjSbzt(const std::string& nsrsbhs, const std::string& sbssq, const std::string& sbzldms,
                        std::map<std::string, std::string>& result) override;
  int32_t QuerySbssq(const std::string& nsrsbh, int32_t count, std::vector<std::string>& periods) override;

  // The rows Query fills a list from (each with "kzxx", the item's extension values).
  int32_t QueryRows(Rows& rows, const std::string& nsrsbhs, const std::string& sbssq, bool includePrevYear,
                    bool skipLengthCheck, const std::string& sbzldms);
  // Writes one row; the item properties are the column names plus "kzxx".
  int32_t UpdateRow(const Row& item);

  static const std::vector<std::string>& ItemFields();

 private:
  // Runs the query and hands each kept row to sink (the same Row object, refilled).
  int32_t Scan(const std::string& nsrsbhs, const std::string& sbssq, bool includePrevYear, bool skipLengthCheck,
               const std::string& sbzldms, const std::function<void(const Row&)>& sink);
};

}  // namespace ktrx

// TParamsManager: named values grouped by a parameter type (qy_params), among them
// the company remark titles and their visibility.
#pragma once

#include "datamgr/data_manager_base.h"

namespace ktrx {

class TParamsManager : public TDataManager<IParamsManager> {
 public:
  explicit TParamsManager(Env* env = nullptr) : TDataManager("TParamsManager", env) {}
  std::string Query(const std::string& cslx, const std::string& csm) override;
  int32_t Query(const std::string& cslx, std::vector<std::string>& lines) override;
  std::string BoolToStr(bool value) override { return value ? "1" : "0"; }
  int32_t Update(const std::string& cslx, const std::string& csm, const std::string& csz) override;
  int32_t Delete(const std::string& cslx, const std::string& csm) override;
  int32_t GetCompanyRemark(CompanyRemark& remark) override;
  int32_t SetCompanyRemark(const CompanyRemark& remark) override;
};

}  // namespace ktrx

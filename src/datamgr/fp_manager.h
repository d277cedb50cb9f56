// TFpManager: input invoices (FP_JXFP), each with its XML kept as a ZIP archive.
#pragma once

#include "datamgr/data_manager_base.h"

namespace ktrx {

// "增值税专用发票" (1), ... or the number itself for another type.
std::string FpTypeName(const std::string& fplx);
// "正常" for 0 (or none), "已作废:red" otherwise.
std::string FpVoidName(const std::string& zfbz);

class TFpManager : public TDataManager<IFpManager> {
 public:
  explicit TFpManager(Env* env = nullptr) : TDataManager("TFpManager", env) {}
  int32_t UpdateFpData(const std::string& json) override;
  int32_t InsertFpData(const std::string& json) override;
  int32_t QueryFpData(const std::string& sql, const DBParams& params, std::string& json) override;
  int32_t QueryFpMainView(const std::string& fpny, std::string& json) override;
  int32_t QueryFpDetail(const std::string& nsrsbh, const std::string& fpny, const std::string& fphm,
                        std::string& json) override;
  int32_t QueryFpContent(const std::string& id, std::string& xml) override;
  int32_t QueryLastFpId(const std::string& fpny, std::string& id) override;
  int32_t GetFpTheData(const std::string& sql, const DBParams& params, std::string& json) override;
  int32_t QueryFpCount(const std::string& nsrsbh, const std::string& fpny, int32_t& total, int32_t& zf) override;

 private:
  int32_t Write(const char* method, const std::string& json, bool insert);
  // Opens a caller's statement: a single read-only query, or an exception with the
  // SQL failure text.
  ComPtr<IDBDataSet> OpenCallerQuery(const std::string& sql, const DBParams& params);
};

}  // namespace ktrx

// TQyCloudManager: the cloud backup records (QY_CLOUD). The password column holds
// the enciphered form; replies carry "mm" empty and "hasmm" ("1" when one is
// stored); GetPassword gives the plain text to the operation that signs on.
#pragma once

#include "datamgr/data_manager_base.h"

namespace ktrx {


class TQyCloudManager : public TDataManager<IQyCloud> {
 public:
  explicit TQyCloudManager(Env* env = nullptr) : TDataManager("TQyCloudManager", env) {}
  int32_t QueryList(const std::string& yxbz, std::string& json) override;
  int32_t QueryInactivateList(std::string& json) override;
  int32_t Insert(const std::string& json) override;
  int32_t Update(const std::string& nsrsbh, const std::string& backuptime, const std::string& backupssq) override;
  int32_t Update(const std::string& nsrsbh, const std::string& mm, const std::string& jzmm, const std::string& sj,
                 const std::string& yxbz) override;
  int32_t UpdatePassword(const std::string& nsrsbh, const std::string& mm, const std::string& jzmm) override;
  int32_t UpdatePhone(const std::string& nsrsbh, const std::string& sj) override;
  int32_t QueryBySh(const std::string& nsrsbh, std::string& json) override;
  int32_t QueryCount(const std::string& nsrsbh) override;
  int32_t UpdateState(const std::string& nsrsbh, const std::string& jzmm, const std::string& yxbz) override;
  int32_t GetPassword(const std::string& nsrsbh, std::string& mm) override;

 private:
  // -1 on a failed query, else 0 (absent) or 1.
  int32_t CloudRecordExists(const std::string& nsrsbh);
};

}  // namespace ktrx

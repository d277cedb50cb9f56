// TCompanyInfoManager: the client companies (the host's company source merged with
// qy_xxb), the tax clerks (ds_bsy) and the agency (DS_DLJG).
#pragma once

#include "datamgr/data_manager_base.h"

namespace ktrx {

// Company rows name the company's properties (info_adapters.cc): the platform
// fields QYID, QYSBH, QYDJXH, SWDJZH, QYMC, FDDBRMC, CWFZR, CWFZRLXHM, CWFZRBGDH,
// BSY, BSYLXHM, BSYBGDH, XZQHDM, JYDXZQHDM, ZCDZ, YYDZ, YZBM, EMAIL, QYDHHM, QYCZHM,
// HYDM, HYMC; the local fields qyid, LXR, SMR, SQR, SJ, remark1..remark5,
// LastSyncTimeZHZX, LastSyncTimeDZPT, yxbz ("1" valid, "0" deleted) and NSRTYPE.
inline constexpr size_t kPlatCompanyRecordSize = 1534;
// The fields of one fixed platform company record (GBK, length-prefixed).
Row DecodePlatCompanyRecord(std::string_view record);
// Orders fixed platform company records by tax number, then company name.
void SortCompanyRecords(TPlatCompanyBaseInfoList& records);

class TCompanyInfoManager : public TDataManager<ICompanyInfoManager> {
 public:
  explicit TCompanyInfoManager(Env* env = nullptr) : TDataManager("TCompanyInfoManager", env) {}

  int32_t Query(IKTRXCompanyInfoList* list, const std::string& nsrsbhs, const std::string& filter) override;
  int32_t Update(IKTRXCompanyInfo* company) override;
  int32_t Update(IKTRXCompanyInfoList* list, ProgressProc progress, bool useTrans) override;
  int32_t Delete(const std::string& nsrsbh) override;
  int32_t LoadCompanyInfoListFromFrame(IKTRXCompanyInfoList* list, const std::string& nsrsbhs,
                                       const std::string& filter) override;
  int32_t UpdateQyid(IKTRXCompanyInfoList* list, bool useTrans) override;
  int32_t UpdateDzgx(IKTRXCompanyInfoList* list, bool useTrans) override;
  int32_t QueryBsy(const std::string& sjs, const std::string& bsyxms, std::string& json) override;
  int32_t UpdateBsy(const std::string& json) override;
  int32_t UpdateGygx(const std::string& json) override;
  int32_t QueryDljg(const std::string& jgdms, std::string& json) override;
  int32_t UpdateDljg(const std::string& json) override;
  int32_t DeleteDljg(const std::string& jgid) override;
  int32_t QueryInvalidCompany(IKTRXCompanyInfoList* list, const std::string& lastSyncTime) override;
  int32_t UpdateNsrType(const std::string& nsrsbh, const std::string& nsrtype) override;

  int32_t UpdateRow(const Row& company);
  // The tax numbers of the host's companies for nsrsbhs and filter (a part of the
  // number or name), in company order, without those marked deleted here.
  int32_t QueryNumbers(const std::string& nsrsbhs, const std::string& filter, std::vector<std::string>& numbers);
  static const std::vector<std::string>& LocalFields();
};

}  // namespace ktrx

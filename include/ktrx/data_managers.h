// The data managers of the local business database and their registry
// "DataManager.svr". Every manager derives from IDataManagerBase; operations answer
// 0 on success and -1 on failure with the message in the manager's error
// information (per calling thread), unless a declaration says otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ktrx/com.h"
#include "ktrx/error_info.h"
#include "ktrx/host/db.h"

namespace ktrx {

// The information objects the managers fill and read (the domain model's).
struct ITaxDeclareInfoV2;
struct ITaxDeclareInfoList;
struct ITaxDeclareReportInfoV3;
struct ITaxDeclareReportInfoList;
struct ITaxBackupInfo;
struct ITaxBackupInfoList;
struct ITaxClientInfo;
struct ITaxClientInfoList;
struct ITaxCBSQKInfo;
struct ITaxCBSQKInfoList;
struct IKTRXCompanyInfo;
struct IKTRXCompanyInfoList;
struct ITaxBurdenInfo;
struct ITaxBurdenInfoList;
struct IKTRXTaxGroupList;

// Progress of a list save: (total, position, failed).
using ProgressProc = void (*)(int32_t total, int32_t position, bool failed);

struct IDataManagerBase : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{C15665F8-38C2-47FE-A229-41F6732A3107}");

  // The calling thread's error information of this manager.
  virtual ComPtr<IErrorInfo> GetErrorInfo() = 0;
  // The business database (asked again on every call).
  virtual ComPtr<IDBConnection> GetDatabase() = 0;
  virtual bool BeginTrans() = 0;
  virtual bool CommitTrans() = 0;
  virtual bool RollbackTrans() = 0;

 protected:
  ~IDataManagerBase() = default;
};

// Declaration master records (qy_sbzb).
struct ISbzbManager : IDataManagerBase {
  using Parent = IDataManagerBase;
  static constexpr Guid kIID = Guid::Parse("{2D45937F-7C76-41D5-B4CD-8DCFB5F4B3B7}");

  // Tax numbers and kind codes one a line (several lines: any of them); the period
  // a value or a range "from~to".
  virtual int32_t Query(ITaxDeclareInfoList* list, const std::string& nsrsbhs, const std::string& sbssq,
                        bool includePrevYear, bool skipLengthCheck, const std::string& sbzldms) = 0;
  virtual int32_t Update(ITaxDeclareInfoV2* item) = 0;
  virtual int32_t Update(ITaxDeclareInfoList* list, ProgressProc progress, bool useTrans) = 0;
  virtual int32_t QuerySe(const std::string& nsrsbh, const std::string& appcode, const std::string& sbzldm,
                          const std::string& sbssq, double& se) = 0;
  virtual int32_t Delete(const std::string& nsrsbh, const std::string& sbssq, const std::string& appcode,
                         const std::string& sbzldm) = 0;
  // Either of two periods; an empty argument adds no test, an all-empty filter fails.
  virtual int32_t Delete(const std::string& appcode, const std::string& nsrsbh, const std::string& sbssq1,
                         const std::string& sbssq2, const std::string& sbzldm, bool useTrans) = 0;
  // Per tax number: "kind,state;kind,state..." of the rows of the period (a value
  // or range) and kinds (one a line; empty: all).
  virtual int32_t QueryRdcjSbzt(const std::string& nsrsbhs, const std::string& sbssq, const std::string& sbzldms,
                                std::map<std::string, std::string>& result) = 0;
  virtual int32_t QuerySbssq(const std::string& nsrsbh, int32_t count, std::vector<std::string>& periods) = 0;

 protected:
  ~ISbzbManager() = default;
};

// Declaration report forms (qy_sbfb).
struct ISbfbManager : IDataManagerBase {
  using Parent = IDataManagerBase;
  static constexpr Guid kIID = Guid::Parse("{377E20C4-7932-4EC6-A839-178CD04060E3}");

  virtual int32_t Query(ITaxDeclareReportInfoList* list, const std::string& nsrsbhs, const std::string& sbssq,
                        bool includePrevYear, const std::string& sbzldms, const std::string& bbmc) = 0;
  virtual int32_t Update(ITaxDeclareReportInfoV3* item) = 0;
  virtual int32_t Update(ITaxDeclareReportInfoList* list, ProgressProc progress, bool useTrans) = 0;
  // With byList the codes are "code=value;" pairs and the codes whose value is "0"
  // are deleted.
  virtual int32_t Delete(const std::string& nsrsbh, const std::string& sbssq, bool byList, const std::string& bbdms,
                         const std::string& appcode, const std::string& sbzldm) = 0;
  virtual int32_t Delete(ITaxDeclareReportInfoV3* item) = 0;
  virtual int32_t Delete(ITaxDeclareReportInfoList* list, ProgressProc progress, bool useTrans) = 0;
  virtual int32_t GetSbfbRecordCount(int32_t& count) = 0;
  virtual int32_t QueryToList(ITaxDeclareReportInfoList* list) = 0;

 protected:
  ~ISbfbManager() = default;
};

// Backup settings (qy_sjbf). An empty kind adds no test; a non-empty name part
// selects the companies of the application context's list by tax-number part
// (nsrsbhs) and name part.
struct ITaxBackupManager : IDataManagerBase {
  using Parent = IDataManagerBase;
  static constexpr Guid kIID = Guid::Parse("{F329F4A8-7078-43E2-B160-B537F3BEC5F9}");

  virtual int32_t Query(const std::string& bfhflx, ITaxBackupInfoList* list, const std::string& nsrsbhs,
                        const std::string& qymc) = 0;
  virtual int32_t Update(ITaxBackupInfo* item) = 0;
  virtual int32_t Update(ITaxBackupInfoList* list, ProgressProc progress, bool useTrans) = 0;

 protected:
  ~ITaxBackupManager() = default;
};

// Client-service settings (qy_khfwb).
struct ITaxClientManager : IDataManagerBase {
  using Parent = IDataManagerBase;
  static constexpr Guid kIID = Guid::Parse("{205E27A0-33A0-4090-B2EE-367401A335B1}");

  virtual int32_t Query(ITaxClientInfoList* list, const std::string& nsrsbhs, const std::string& qymc) = 0;
  virtual int32_t Update(ITaxClientInfo* item) = 0;
  virtual int32_t Update(ITaxClientInfoList* list, ProgressProc progress, bool useTrans) = 0;

 protected:
  ~ITaxClientManager() = default;
};

// Tax-copy and clear-card states (qy_cbqkb).
struct ICbqkManager : IDataManagerBase {
  using Parent = IDataManagerBase;
  static constexpr Guid kIID = Guid::Parse("{ECBF6D32-4572-4F55-811B-0090D98E9B72}");

  virtual int32_t Query(ITaxCBSQKInfoList* list, const std::string& nsrsbhs, const std::string& sbssq) = 0;
  virtual int32_t Update(ITaxCBSQKInfo* item) = 0;
  virtual int32_t Update(ITaxCBSQKInfoList* list, ProgressProc progress, bool useTrans) = 0;

 protected:
  ~ICbqkManager() = default;
};

// The five company remark titles ("remark1".."remark5") and their visibility.
struct CompanyRemark {
  std::string titles[5];
  bool visible[5] = {};
};

// Named values by parameter type (qy_params).
struct IParamsManager : IDataManagerBase {
  using Parent = IDataManagerBase;
  static constexpr Guid kIID = Guid::Parse("{7A261697-8B5E-4189-81B7-A3BBC1767E29}");

  // The value, empty when there is none (or on failure, with the error stored).
  virtual std::string Query(const std::string& cslx, const std::string& csm) = 0;
  // Adds "name=value" per row of the type.
  virtual int32_t Query(const std::string& cslx, std::vector<std::string>& lines) = 0;
  virtual std::string BoolToStr(bool value) = 0;
  virtual int32_t Update(const std::string& cslx, const std::string& csm, const std::string& csz) = 0;
  virtual int32_t Delete(const std::string& cslx, const std::string& csm) = 0;
  virtual int32_t GetCompanyRemark(CompanyRemark& remark) = 0;
  virtual int32_t SetCompanyRemark(const CompanyRemark& remark) = 0;

 protected:
  ~IParamsManager() = default;
};

// Client companies (qy_xxb merged with the host's company source), tax clerks
// (ds_bsy) and the agency (DS_DLJG).
struct ICompanyInfoManager : IDataManagerBase {
  using Parent = IDataManagerBase;
  static constexpr Guid kIID = Guid::Parse("{932ED8F5-2E69-4C3C-9293-F7405DF48228}");

  virtual int32_t Query(IKTRXCompanyInfoList* list, const std::string& nsrsbhs, const std::string& filter) = 0;
  virtual int32_t Update(IKTRXCompanyInfo* company) = 0;
  virtual int32_t Update(IKTRXCompanyInfoList* list, ProgressProc progress, bool useTrans) = 0;
  virtual int32_t Delete(const std::string& nsrsbh) = 0;
  virtual int32_t LoadCompanyInfoListFromFrame(IKTRXCompanyInfoList* list, const std::string& nsrsbhs,
                                               const std::string& filter) = 0;
  virtual int32_t UpdateQyid(IKTRXCompanyInfoList* list, bool useTrans) = 0;
  virtual int32_t UpdateDzgx(IKTRXCompanyInfoList* list, bool useTrans) = 0;
  virtual int32_t QueryBsy(const std::string& sjs, const std::string& bsyxms, std::string& json) = 0;
  virtual int32_t UpdateBsy(const std::string& json) = 0;
  virtual int32_t UpdateGygx(const std::string& json) = 0;
  virtual int32_t QueryDljg(const std::string& jgdms, std::string& json) = 0;
  virtual int32_t UpdateDljg(const std::string& json) = 0;
  virtual int32_t DeleteDljg(const std::string& jgid) = 0;
  // Deleted companies whose account-centre sync time is after the threshold.
  virtual int32_t QueryInvalidCompany(IKTRXCompanyInfoList* list, const std::string& lastSyncTime) = 0;
  virtual int32_t UpdateNsrType(const std::string& nsrsbh, const std::string& nsrtype) = 0;

 protected:
  ~ICompanyInfoManager() = default;
};

// Input invoices (FP_JXFP).
struct IFpManager : IDataManagerBase {
  using Parent = IDataManagerBase;
  static constexpr Guid kIID = Guid::Parse("{C14134BD-F7AF-4541-B8F0-A310ECDC9BBF}");

  virtual int32_t UpdateFpData(const std::string& json) = 0;
  virtual int32_t InsertFpData(const std::string& json) = 0;
  // A single read-only query with its bound values; anything else fails.
  virtual int32_t QueryFpData(const std::string& sql, const DBParams& params, std::string& json) = 0;
  virtual int32_t QueryFpMainView(const std::string& fpny, std::string& json) = 0;
  virtual int32_t QueryFpDetail(const std::string& nsrsbh, const std::string& fpny, const std::string& fphm,
                                std::string& json) = 0;
  virtual int32_t QueryFpContent(const std::string& id, std::string& xml) = 0;
  virtual int32_t QueryLastFpId(const std::string& fpny, std::string& id) = 0;
  virtual int32_t GetFpTheData(const std::string& sql, const DBParams& params, std::string& json) = 0;
  virtual int32_t QueryFpCount(const std::string& nsrsbh, const std::string& fpny, int32_t& total,
                               int32_t& zf) = 0;

 protected:
  ~IFpManager() = default;
};

// Cloud backup records (QY_CLOUD). Passwords are stored enciphered and never
// appear in list replies (their "hasmm" tells whether one is stored).
struct IQyCloud : IDataManagerBase {
  using Parent = IDataManagerBase;
  static constexpr Guid kIID = Guid::Parse("{C8A87D6B-8562-4DBF-8216-C07B013DE902}");

  virtual int32_t QueryList(const std::string& yxbz, std::string& json) = 0;
  virtual int32_t QueryInactivateList(std::string& json) = 0;
  virtual int32_t Insert(const std::string& json) = 0;
  // A finished backup: the period never moves backwards.
  virtual int32_t Update(const std::string& nsrsbh, const std::string& backuptime, const std::string& backupssq) = 0;
  // The account form.
  virtual int32_t Update(const std::string& nsrsbh, const std::string& mm, const std::string& jzmm,
                         const std::string& sj, const std::string& yxbz) = 0;
  virtual int32_t UpdatePassword(const std::string& nsrsbh, const std::string& mm, const std::string& jzmm) = 0;
  virtual int32_t UpdatePhone(const std::string& nsrsbh, const std::string& sj) = 0;
  virtual int32_t QueryBySh(const std::string& nsrsbh, std::string& json) = 0;
  // The number of rows (of all companies for an empty number); -1 on failure.
  virtual int32_t QueryCount(const std::string& nsrsbh) = 0;
  virtual int32_t UpdateState(const std::string& nsrsbh, const std::string& jzmm, const std::string& yxbz) = 0;
  // The stored password in plain text, for the operation that signs on with it.
  virtual int32_t GetPassword(const std::string& nsrsbh, std::string& mm) = 0;

 protected:
  ~IQyCloud() = default;
};

// Tax groups and items from "TaxInfoMap.xml".
struct ITaxInfoManager : IDataManagerBase {
  using Parent = IDataManagerBase;
  static constexpr Guid kIID = Guid::Parse("{65C7B0C9-872A-46F1-92A5-B145378C962E}");

  virtual int32_t Query(IKTRXTaxGroupList* list) = 0;

 protected:
  ~ITaxInfoManager() = default;
};

// Target tax burden rates (qy_sfb) and the industry reference rates ("configs/hydm.xml").
struct ITaxBurdenManager : IDataManagerBase {
  using Parent = IDataManagerBase;
  static constexpr Guid kIID = Guid::Parse("{91D9BCEF-251C-4340-BCB9-679E0C04B871}");

  virtual int32_t Query(ITaxBurdenInfoList* list, const std::string& nsrsbhs, const std::string& option) = 0;
  virtual int32_t Update(ITaxBurdenInfo* info) = 0;
  virtual int32_t UpdateList(ITaxBurdenInfoList* list, ProgressProc progress, bool useTrans) = 0;
  virtual int32_t QueryHysfl(std::string& result, const std::string& hydm) = 0;
  virtual int32_t QuerySfpltx(const std::string& nsrsbh, std::string& value) = 0;

 protected:
  ~ITaxBurdenManager() = default;
};

// Real-name logins (QY_SMRZXX); the password column holds the enciphered form.
struct ISmrzxxManager : IDataManagerBase {
  using Parent = IDataManagerBase;
  static constexpr Guid kIID = Guid::Parse("{BBE2C89F-728D-4491-A16D-BE2D6E20DC80}");

  // [{"sh","zh","mm"}] of one company, or of all for an empty number.
  virtual int32_t Query(const std::string& nsrsbh, std::string& json) = 0;
  virtual int32_t Update(const std::string& nsrsbh, const std::string& zh, const std::string& mm) = 0;

 protected:
  ~ISmrzxxManager() = default;
};

// Declaration states that need attention (QY_SBZTWT).
struct ISbztwtManager : IDataManagerBase {
  using Parent = IDataManagerBase;
  static constexpr Guid kIID = Guid::Parse("{82915C1E-36CA-46D2-89BB-D8AB9264FBE6}");

  // The rows of a period (of one company when nsrsbh is not empty; flag unused).
  virtual int32_t Query(const std::string& nsrsbh, const std::string& sbssq, int32_t flag, std::string& json) = 0;
  virtual int32_t Update(const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzldm,
                         const std::string& sbzt, const std::string& sbztmc) = 0;
  // sbzlsJson: a JSON array of kind codes.
  virtual int32_t Delete(const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzlsJson) = 0;

 protected:
  ~ISbztwtManager() = default;
};

// The registry: one manager of each kind for the life of the module.
struct IDataManagerMgr : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{B9770B49-A979-4B7D-9EA7-5A038ED513D6}");

  virtual void GetSbzbManager(ComPtr<ISbzbManager>& out) = 0;
  virtual void GetSbfbManager(ComPtr<ISbfbManager>& out) = 0;
  virtual void GetTaxBurdenManager(ComPtr<ITaxBurdenManager>& out) = 0;
  virtual void GetTaxBackupManager(ComPtr<ITaxBackupManager>& out) = 0;
  virtual void GetTaxClientManager(ComPtr<ITaxClientManager>& out) = 0;
  virtual void GetCompanyInfoManager(ComPtr<ICompanyInfoManager>& out) = 0;
  virtual void GetCbqkManager(ComPtr<ICbqkManager>& out) = 0;
  virtual void GetParamsManager(ComPtr<IParamsManager>& out) = 0;
  virtual void GetTaxInfoManager(ComPtr<ITaxInfoManager>& out) = 0;
  virtual void GetFpManager(ComPtr<IFpManager>& out) = 0;
  virtual void GetQyCloud(ComPtr<IQyCloud>& out) = 0;
  virtual void GetSmrzxxManager(ComPtr<ISmrzxxManager>& out) = 0;
  virtual void GetSbztwtManager(ComPtr<ISbztwtManager>& out) = 0;

 protected:
  ~IDataManagerMgr() = default;
};

}  // namespace ktrx

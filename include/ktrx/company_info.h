// The client companies of the agency: one object per company and the keyed list of
// them that the application context holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ktrx/com.h"
#include "ktrx/host/list_service.h"
#include "ktrx/server_object.h"

namespace ktrx {

// A date and time as days since 1899-12-30, the fraction being the time of day
// (0 is "no date").
using TDateTime = double;

struct IKTRXCompanyInfo;
struct IKTRXCompanyInfoList;

// Fills a company's national-tax or local-tax detail record on its first use.
using CompanyDetailLoadEvent = std::function<void(IKTRXCompanyInfo* company, INamedValues* record)>;
// Called before a company is added to the list; when it sets handled, its answer
// is the result of Add and the list itself adds nothing.
using CompanyAddEvent =
    std::function<int32_t(IKTRXCompanyInfoList* sender, IKTRXCompanyInfo* item, bool& handled)>;

struct IKTRXCompanyInfo : IServerObject {
  using Parent = IServerObject;
  static constexpr Guid kIID = Guid::Parse("{039AAC3F-0277-4A1D-B884-97089C0F1189}");

  virtual std::string GetBSY() = 0;
  virtual std::string GetBSYBGDH() = 0;
  virtual std::string GetBSYLXHM() = 0;
  virtual std::string GetCWFZR() = 0;
  virtual std::string GetCWFZRBGDH() = 0;
  virtual std::string GetCWFZRLXHM() = 0;
  virtual std::string GetEMAIL() = 0;
  virtual std::string GetFDDBRMC() = 0;
  virtual std::string GetHYDM() = 0;
  virtual std::string GetHYMC() = 0;
  virtual std::string GetJYDXZQHDM() = 0;
  virtual std::string GetQYCZHM() = 0;
  virtual std::string GetQYDHHM() = 0;
  virtual std::string GetQYDJXH() = 0;
  // The host portal's company identifier.
  virtual std::string GetQYID() = 0;
  virtual std::string GetQYMC() = 0;
  // The taxpayer number: the key of the company list.
  virtual std::string GetQYSBH() = 0;
  // Extras: texts "name=value" read by name (empty when absent) or by index.
  virtual std::string GetValue(const std::string& name) = 0;
  virtual std::string GetValueFromIndex(int32_t index) = 0;
  virtual int32_t ValueCount() = 0;
  virtual std::string GetSWDJZH() = 0;
  virtual std::string GetXZQHDM() = 0;
  virtual std::string GetYYDZ() = 0;
  virtual std::string GetYZBM() = 0;
  virtual std::string GetZCDZ() = 0;
  virtual std::string GetLXR() = 0;
  // The two signatories; each reads as the legal representative when empty.
  virtual std::string GetSMR() = 0;
  virtual std::string GetSQR() = 0;
  virtual std::string GetSJ() = 0;
  virtual TDateTime GetExpireTime() = 0;
  // A field of the national-tax / local-tax detail record (loaded on first use).
  virtual std::string GSInfo(const std::string& name) = 0;
  virtual std::string DSInfo(const std::string& name) = 0;
  // A record of named values, created on first request.
  virtual ComPtr<INamedValues> GetValueTable() = 0;
  virtual CompanyDetailLoadEvent GetOnGetGSInfo() = 0;
  virtual CompanyDetailLoadEvent GetOnGetDSInfo() = 0;
  // The local database's identifier of the company.
  virtual std::string Getqyid() = 0;
  virtual std::string GetLastSyncTimeZHZX() = 0;
  virtual std::string GetLastSyncTimeDZPT() = 0;
  // True after construction.
  virtual bool GetYXBZ() = 0;
  virtual TDateTime GetSecondTime() = 0;
  virtual std::string GetNSRTYPE() = 0;
  // The real-name login.
  virtual std::string GetAccount() = 0;
  virtual std::string GetPassword() = 0;

  virtual void SetBSY(const std::string& value) = 0;
  virtual void SetBSYBGDH(const std::string& value) = 0;
  virtual void SetBSYLXHM(const std::string& value) = 0;
  virtual void SetCWFZR(const std::string& value) = 0;
  virtual void SetCWFZRBGDH(const std::string& value) = 0;
  virtual void SetCWFZRLXHM(const std::string& value) = 0;
  virtual void SetEMAIL(const std::string& value) = 0;
  virtual void SetFDDBRMC(const std::string& value) = 0;
  virtual void SetHYDM(const std::string& value) = 0;
  virtual void SetHYMC(const std::string& value) = 0;
  virtual void SetJYDXZQHDM(const std::string& value) = 0;
  virtual void SetQYCZHM(const std::string& value) = 0;
  virtual void SetQYDHHM(const std::string& value) = 0;
  virtual void SetQYDJXH(const std::string& value) = 0;
  virtual void SetQYID(const std::string& value) = 0;
  virtual void SetQYMC(const std::string& value) = 0;
  virtual void SetQYSBH(const std::string& value) = 0;
  virtual void SetSWDJZH(const std::string& value) = 0;
  virtual void SetXZQHDM(const std::string& value) = 0;
  virtual void SetYYDZ(const std::string& value) = 0;
  virtual void SetYZBM(const std::string& value) = 0;
  virtual void SetZCDZ(const std::string& value) = 0;
  virtual void SetLXR(const std::string& value) = 0;
  virtual void SetSMR(const std::string& value) = 0;
  virtual void SetSQR(const std::string& value) = 0;
  virtual void SetSJ(const std::string& value) = 0;
  virtual void SetGSInfo(const std::string& name, const std::string& value) = 0;
  virtual void SetDSInfo(const std::string& name, const std::string& value) = 0;
  virtual void SetValue(const std::string& name, const std::string& value) = 0;
  // Out of range does nothing.
  virtual void SetValueFromIndex(int32_t index, const std::string& value) = 0;
  virtual void SetExpireTime(TDateTime value) = 0;
  // Setting a loader drops its record, so that the next read loads it again.
  virtual void SetOnGetGSInfo(CompanyDetailLoadEvent event) = 0;
  virtual void SetOnGetDSInfo(CompanyDetailLoadEvent event) = 0;
  virtual void Setqyid(const std::string& value) = 0;
  virtual void SetLastSyncTimeZHZX(const std::string& value) = 0;
  virtual void SetLastSyncTimeDZPT(const std::string& value) = 0;
  virtual void SetYXBZ(bool value) = 0;
  virtual void SetSecondTime(TDateTime value) = 0;
  virtual void SetNSRTYPE(const std::string& value) = 0;
  virtual void SetAccount(const std::string& value) = 0;
  virtual void SetPassword(const std::string& value) = 0;

  // Copies, when source is a company: the registration and people fields BSY to
  // ZCDZ, QYID, qyid, LXR, SJ, ExpireTime and the two loaders, and drops the two
  // detail records. SMR, SQR, the extras, the sync times, the validity flag, the
  // second date-time, NSRTYPE, account and password are kept.
  virtual void Assign(IInterface* source) = 0;

 protected:
  ~IKTRXCompanyInfo() = default;
};

// The companies keyed by taxpayer number (QYSBH). Lookups by QYID, QYDJXH and
// SWDJZH take the first company whose value equals the text without regard to
// case; a miss gives nil or -1 and the setters then change nothing. Safe to use
// from several threads.
struct IKTRXCompanyInfoList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{3FD4072C-27F5-4BE0-AE77-E763FA0F4DD9}");

  virtual int32_t Count() = 0;
  virtual ComPtr<IKTRXCompanyInfo> Items(int32_t index) = 0;
  virtual ComPtr<IKTRXCompanyInfo> GetByQYID(const std::string& qyid) = 0;
  virtual ComPtr<IKTRXCompanyInfo> GetByQYSBH(const std::string& nsrsbh) = 0;
  virtual ComPtr<IKTRXCompanyInfo> GetByQYDJXH(const std::string& djxh) = 0;
  virtual ComPtr<IKTRXCompanyInfo> GetBySWDJZH(const std::string& swdjzh) = 0;
  virtual CompanyAddEvent GetOnAdd() = 0;
  virtual void SetItem(int32_t index, IKTRXCompanyInfo* item) = 0;
  virtual void SetByQYID(const std::string& qyid, IKTRXCompanyInfo* item) = 0;
  virtual void SetByQYSBH(const std::string& nsrsbh, IKTRXCompanyInfo* item) = 0;
  virtual void SetByQYDJXH(const std::string& djxh, IKTRXCompanyInfo* item) = 0;
  virtual void SetBySWDJZH(const std::string& swdjzh, IKTRXCompanyInfo* item) = 0;
  virtual void SetOnAdd(CompanyAddEvent event) = 0;
  virtual ComPtr<IKTRXCompanyInfo> NewCompanyInfo() = 0;
  virtual ComPtr<IKTRXCompanyInfoList> NewList() = 0;
  virtual ComPtr<IKTRXCompanyInfo> First() = 0;
  virtual int32_t IndexOf(IKTRXCompanyInfo* item) = 0;
  virtual int32_t IndexOfQYID(const std::string& qyid) = 0;
  virtual int32_t IndexOfQYSBH(const std::string& nsrsbh) = 0;
  virtual int32_t IndexOfQYDJXH(const std::string& djxh) = 0;
  virtual int32_t IndexOfSWDJZH(const std::string& swdjzh) = 0;
  virtual void Insert(int32_t index, IKTRXCompanyInfo* item) = 0;
  virtual ComPtr<IKTRXCompanyInfo> Last() = 0;
  virtual int32_t Remove(IKTRXCompanyInfo* item) = 0;
  virtual void Clear() = 0;
  virtual void Delete(int32_t index) = 0;
  virtual int32_t Add(IKTRXCompanyInfo* item) = 0;

 protected:
  ~IKTRXCompanyInfoList() = default;
};

}  // namespace ktrx

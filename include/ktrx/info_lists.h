// The information objects and lists of the application context besides companies
// and declarations: tax groups and declaration kinds, tax burden, client-service
// settings, backups, approved items, tax-copy and clear-card states, the agency.
// Every list is safe to use from several threads.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"
#include "ktrx/company_info.h"

namespace ktrx {

// One declaration kind (a tax item of "TaxInfoMap.xml").
struct IKTRXTaxInfo : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{2C4CB3AC-DA21-4791-A6C7-0C8D193F4ECF}");

  virtual std::string GetCode() = 0;
  virtual std::string GetDisplay() = 0;
  virtual int32_t GetIndex() = 0;
  virtual bool GetCommon() = 0;
  virtual bool GetVisible() = 0;
  virtual bool GetZeroRptGen() = 0;
  // "nb", "jb" or "yb": annual, quarterly or monthly report cycle.
  virtual std::string GetNianBao() = 0;
  virtual std::string GetKjzz() = 0;
  virtual std::string GetRptType() = 0;
  // Whether the report needs an invoice comparison before sending.
  virtual bool GetNeedBdjy() = 0;
  // Switched on for declaring.
  virtual bool GetEnabled() = 0;
  // "Y", "Q" or "M"; derived from NianBao unless set.
  virtual std::string GetPeriodType() = 0;
  virtual std::string GetGroupCode() = 0;
  virtual std::string GetAppCode() = 0;
  // Further named values (e.g. "FillReportFuncCode"); empty when absent.
  virtual std::string GetValue(const std::string& name) = 0;

  virtual void SetCode(const std::string& value) = 0;
  virtual void SetDisplay(const std::string& value) = 0;
  virtual void SetIndex(int32_t value) = 0;
  virtual void SetCommon(bool value) = 0;
  virtual void SetVisible(bool value) = 0;
  virtual void SetZeroRptGen(bool value) = 0;
  virtual void SetNianBao(const std::string& value) = 0;
  virtual void SetKjzz(const std::string& value) = 0;
  virtual void SetRptType(const std::string& value) = 0;
  virtual void SetNeedBdjy(bool value) = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual void SetPeriodType(const std::string& value) = 0;
  virtual void SetGroupCode(const std::string& value) = 0;
  virtual void SetAppCode(const std::string& value) = 0;
  virtual void SetValue(const std::string& name, const std::string& value) = 0;

  // NianBao "nb".
  virtual bool IsAnnual() = 0;

 protected:
  ~IKTRXTaxInfo() = default;
};

struct IKTRXTaxInfoList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{C6046D74-8EDD-4AE4-9757-35D1FD8B1E5D}");

  virtual int32_t Count() = 0;
  virtual ComPtr<IKTRXTaxInfo> Items(int32_t index) = 0;
  // By code (exact); nil / -1 when absent.
  virtual ComPtr<IKTRXTaxInfo> Find(const std::string& code) = 0;
  virtual int32_t IndexOf(const std::string& code) = 0;
  virtual int32_t Add(IKTRXTaxInfo* item) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;
  virtual ComPtr<IKTRXTaxInfo> NewTaxInfo() = 0;

 protected:
  ~IKTRXTaxInfoList() = default;
};

// A tax group (a channel of "TaxInfoMap.xml") with its declaration kinds.
struct IKTRXTaxGroup : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{BCD11029-3726-491A-9BC3-912F4FD174D4}");

  virtual std::string GetCode() = 0;
  virtual std::string GetName() = 0;
  virtual std::string GetAppCode() = 0;
  // Selected by the user (user configuration TaxInfoMap / "Common_" + code).
  virtual bool GetSelected() = 0;
  // The group's kinds may be declared for the year before (annual settlement).
  virtual bool GetAnnual() = 0;
  virtual ComPtr<IKTRXTaxInfoList> GetTaxInfoList() = 0;  // never nil

  virtual void SetCode(const std::string& value) = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual void SetAppCode(const std::string& value) = 0;
  virtual void SetSelected(bool value) = 0;
  virtual void SetAnnual(bool value) = 0;

  // The code of a kind in the group; -1 when absent.
  virtual int32_t IndexOf(const std::string& taxCode) = 0;
  // The display name of a kind; empty when absent.
  virtual std::string GetTaxName(const std::string& taxCode) = 0;
  // True when a kind of the group needs the invoice comparison.
  virtual bool GetNeedBdjy(const std::string& taxCode) = 0;

 protected:
  ~IKTRXTaxGroup() = default;
};

struct IKTRXTaxGroupList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{4835CB4A-2F81-44BA-8CF3-260A9CB87321}");

  virtual int32_t Count() = 0;
  virtual ComPtr<IKTRXTaxGroup> Items(int32_t index) = 0;
  virtual ComPtr<IKTRXTaxGroup> Find(const std::string& groupCode) = 0;
  virtual int32_t IndexOf(const std::string& groupCode) = 0;
  virtual int32_t Add(IKTRXTaxGroup* group) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;
  virtual ComPtr<IKTRXTaxGroup> NewGroup() = 0;
  virtual ComPtr<IKTRXTaxInfo> NewTaxInfo() = 0;
  // The first group (in order) holding the kind, and that kind; nil when none.
  virtual ComPtr<IKTRXTaxGroup> FindGroupOfTax(const std::string& taxCode) = 0;
  virtual ComPtr<IKTRXTaxInfo> FindTaxInfo(const std::string& taxCode) = 0;

 protected:
  ~IKTRXTaxGroupList() = default;
};

// The target tax burden rate of a company for a tax kind (qy_sfb).
struct ITaxBurdenInfo : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{7C3BB9F2-351F-48D3-8906-D7EA4ED8AE0F}");

  virtual std::string GetNSRSBH() = 0;
  virtual std::string GetSZDM() = 0;
  // The rate as text (empty: none stored).
  virtual std::string GetMBSFL() = 0;
  virtual std::string GetGXSJ() = 0;
  virtual void SetNSRSBH(const std::string& value) = 0;
  virtual void SetSZDM(const std::string& value) = 0;
  virtual void SetMBSFL(const std::string& value) = 0;
  virtual void SetGXSJ(const std::string& value) = 0;

 protected:
  ~ITaxBurdenInfo() = default;
};

struct ITaxBurdenInfoList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{B60C598B-5041-4E56-82E7-1BD7014C5563}");

  virtual int32_t Count() = 0;
  virtual ComPtr<ITaxBurdenInfo> Items(int32_t index) = 0;
  // Taxpayer number without regard to case, kind exactly; nil / -1 when absent.
  virtual ComPtr<ITaxBurdenInfo> Find(const std::string& nsrsbh, const std::string& szdm) = 0;
  virtual int32_t IndexOf(const std::string& nsrsbh, const std::string& szdm) = 0;
  virtual ComPtr<ITaxBurdenInfo> NewItem() = 0;
  virtual int32_t Add(ITaxBurdenInfo* item) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;

 protected:
  ~ITaxBurdenInfoList() = default;
};

// The client-service setting of a company (qy_khfwb).
struct ITaxClientInfo : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{4A5FA198-CD86-479B-BE15-0F9093805CB3}");

  virtual std::string GetNSRSBH() = 0;
  // Stored as decimal text in ycckbsjg; a non-number reads as 0.
  virtual int32_t GetYCCKBSJG() = 0;
  virtual std::string GetAutoUpdateSQ() = 0;
  virtual std::string GetGXSJ() = 0;
  virtual void SetNSRSBH(const std::string& value) = 0;
  virtual void SetYCCKBSJG(int32_t value) = 0;
  virtual void SetAutoUpdateSQ(const std::string& value) = 0;
  virtual void SetGXSJ(const std::string& value) = 0;

 protected:
  ~ITaxClientInfo() = default;
};

struct ITaxClientInfoList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{BAED4836-FD2C-489D-A708-7ED7B72892AF}");

  virtual int32_t Count() = 0;
  virtual ComPtr<ITaxClientInfo> Items(int32_t index) = 0;
  virtual ComPtr<ITaxClientInfo> Find(const std::string& nsrsbh) = 0;
  virtual int32_t IndexOf(const std::string& nsrsbh) = 0;
  // The entry of the taxpayer number, added when missing.
  virtual ComPtr<ITaxClientInfo> FindOrCreate(const std::string& nsrsbh) = 0;
  virtual ComPtr<ITaxClientInfo> NewItem() = 0;
  virtual int32_t Add(ITaxClientInfo* item) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;

 protected:
  ~ITaxClientInfoList() = default;
};

// The backup setting of a company (qy_sjbf).
struct ITaxBackupInfo : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{1DA4E968-1B77-491E-9E30-CCA4D6FF964F}");

  virtual std::string GetNSRSBH() = 0;
  virtual int32_t GetBFHFLX() = 0;
  // Time of the last backup.
  virtual std::string GetGXSJ() = 0;
  virtual void SetNSRSBH(const std::string& value) = 0;
  virtual void SetBFHFLX(int32_t value) = 0;
  virtual void SetGXSJ(const std::string& value) = 0;

 protected:
  ~ITaxBackupInfo() = default;
};

struct ITaxBackupInfoList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{AC1154E9-B7FF-4493-85DA-98E05C583AFB}");

  virtual int32_t Count() = 0;
  virtual ComPtr<ITaxBackupInfo> Items(int32_t index) = 0;
  // Taxpayer number without regard to case; nil / -1 when absent.
  virtual ComPtr<ITaxBackupInfo> Find(const std::string& nsrsbh, int32_t bfhflx) = 0;
  virtual int32_t IndexOf(const std::string& nsrsbh, int32_t bfhflx) = 0;
  virtual ComPtr<ITaxBackupInfo> NewItem() = 0;
  virtual ComPtr<ITaxBackupInfoList> NewList() = 0;
  virtual int32_t Add(ITaxBackupInfo* item) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;
  // [{"qysh":"<nsrsbh>","scbfsj":"<gxsj>"}, ...]
  virtual std::string ToJson() = 0;

 protected:
  ~ITaxBackupInfoList() = default;
};

// One approved (assessed) item to download or downloaded.
struct ITaxApprovedInfo : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{A1D15BF8-1CA5-4C60-9E8F-CCC1392A99C2}");

  virtual std::string GetAppCode() = 0;
  virtual std::string GetSbssq() = 0;
  virtual std::string GetNsrsbh() = 0;
  virtual bool GetSaved() = 0;
  virtual void SetAppCode(const std::string& value) = 0;
  virtual void SetSbssq(const std::string& value) = 0;
  virtual void SetNsrsbh(const std::string& value) = 0;
  virtual void SetSaved(bool value) = 0;

 protected:
  ~ITaxApprovedInfo() = default;
};

struct ITaxApprovedInfoList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{01F72FA0-660D-4724-9996-5C074C70A41C}");

  virtual int32_t Count() = 0;
  virtual ComPtr<ITaxApprovedInfo> Items(int32_t index) = 0;
  virtual ComPtr<ITaxApprovedInfo> NewItem() = 0;
  virtual int32_t Add(ITaxApprovedInfo* item) = 0;
  virtual void Insert(int32_t index, ITaxApprovedInfo* item) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;

 protected:
  ~ITaxApprovedInfoList() = default;
};

// The tax-copy and clear-card state of a company, period and sub-system
// (qy_cbqkb). Every setter marks the record modified.
struct ITaxCBSQKInfo : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{E593A303-527A-4300-9AA7-74130E346B34}");

  virtual std::string GetNsrsbh() = 0;
  virtual std::string GetSbssq() = 0;
  virtual std::string GetAppCode() = 0;
  // Tax-copy state (cbszt) and its text.
  virtual std::string GetCszt() = 0;
  virtual std::string GetCsztmc() = 0;
  // Clear-card state (qkzt) and its text.
  virtual std::string GetQkzt() = 0;
  virtual std::string GetQkztmc() = 0;
  virtual TDateTime GetGxsj() = 0;
  // The state should be checked (downloaded) again.
  virtual bool GetCheck() = 0;
  virtual bool GetModified() = 0;

  virtual void SetNsrsbh(const std::string& value) = 0;
  virtual void SetSbssq(const std::string& value) = 0;
  virtual void SetAppCode(const std::string& value) = 0;
  virtual void SetCszt(const std::string& value) = 0;
  virtual void SetCsztmc(const std::string& value) = 0;
  virtual void SetQkzt(const std::string& value) = 0;
  virtual void SetQkztmc(const std::string& value) = 0;
  virtual void SetGxsj(TDateTime value) = 0;
  virtual void SetCheck(bool value) = 0;
  // Only this setter leaves the flag as given.
  virtual void SetModified(bool value) = 0;

 protected:
  ~ITaxCBSQKInfo() = default;
};

struct ITaxCBSQKInfoList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{DBA85906-026E-4EEB-8E6B-F742418471F4}");

  virtual int32_t Count() = 0;
  virtual ComPtr<ITaxCBSQKInfo> Items(int32_t index) = 0;
  // Index of (taxpayer number without regard to case, period); -1 when absent.
  virtual int32_t Find(const std::string& nsrsbh, const std::string& sbssq) = 0;
  virtual ComPtr<ITaxCBSQKInfo> FindItem(const std::string& nsrsbh, const std::string& sbssq) = 0;
  // A new record (not added) of the company, period and sub-system, unmodified.
  virtual ComPtr<ITaxCBSQKInfo> NewItem(const std::string& nsrsbh, const std::string& sbssq,
                                        const std::string& appcode) = 0;
  virtual ComPtr<ITaxCBSQKInfoList> NewList() = 0;
  virtual ComPtr<ITaxCBSQKInfo> First() = 0;
  virtual int32_t Add(ITaxCBSQKInfo* item) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;

 protected:
  ~ITaxCBSQKInfoList() = default;
};

// The agency (the tax agent's firm) itself.
struct ITaxAgencyInfo : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{0AC4E608-DEF7-4805-A2B4-20067E495780}");

  // Agency kind: 0 or 1.
  virtual int32_t GetDLLX() = 0;
  // The agency's identifier in the host platform.
  virtual std::string GetQYID() = 0;
  virtual std::string GetJGID() = 0;
  virtual std::string GetDLJGDM() = 0;
  virtual std::string GetDLJGMC() = 0;
  // Further members ("ywfzr", "dhhm", "yzbm", "yydz", ...); empty when absent.
  virtual std::string GetValue(const std::string& name) = 0;
  virtual void SetDLLX(int32_t value) = 0;
  virtual void SetQYID(const std::string& value) = 0;
  virtual void SetJGID(const std::string& value) = 0;
  virtual void SetDLJGDM(const std::string& value) = 0;
  virtual void SetDLJGMC(const std::string& value) = 0;
  virtual void SetValue(const std::string& name, const std::string& value) = 0;
  // The further members' names, in order of first setting.
  virtual int32_t ValueCount() = 0;
  virtual std::string ValueName(int32_t index) = 0;

 protected:
  ~ITaxAgencyInfo() = default;
};

}  // namespace ktrx

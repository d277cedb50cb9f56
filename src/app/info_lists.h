// Tax groups and kinds, tax burden, client-service settings, backups, approved
// items, tax-copy states and the agency.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/keyed_list.h"
#include "app/locked_data.h"
#include "ktrx/info_lists.h"

namespace ktrx {

// The operations every information list shares: its items in order, each added
// under the key key(item) gives (a null item is refused with -1).
template <class List, class Item, std::string (Item::*key)()>
class TInfoList : public Implements<ComObject, List> {
 public:
  int32_t Count() override { return items_.Count(); }
  ComPtr<Item> Items(int32_t index) override { return items_.Get(index); }
  int32_t Add(Item* item) override { return item ? items_.Add((item->*key)(), item) : -1; }
  void Delete(int32_t index) override { items_.Delete(index); }
  void Clear() override { items_.Clear(); }

 protected:
  TypedKeyedList<Item> items_;
};

class TKTRXTaxInfo : public Implements<ComObject, IKTRXTaxInfo> {
 public:
  std::string GetCode() override { return d_.Get(&D::code); }
  std::string GetDisplay() override { return d_.Get(&D::display); }
  int32_t GetIndex() override { return d_.Get(&D::index); }
  bool GetCommon() override { return d_.Get(&D::common); }
  bool GetVisible() override { return d_.Get(&D::visible); }
  bool GetZeroRptGen() override { return d_.Get(&D::zeroRptGen); }
  std::string GetNianBao() override { return d_.Get(&D::nianBao); }
  std::string GetKjzz() override { return d_.Get(&D::kjzz); }
  std::string GetRptType() override { return d_.Get(&D::rptType); }
  bool GetNeedBdjy() override { return d_.Get(&D::needBdjy); }
  bool GetEnabled() override { return d_.Get(&D::enabled); }
  std::string GetPeriodType() override;
  std::string GetGroupCode() override { return d_.Get(&D::groupCode); }
  std::string GetAppCode() override { return d_.Get(&D::appCode); }
  std::string GetValue(const std::string& name) override;
  void SetCode(const std::string& v) override { d_.Set(&D::code, v); }
  void SetDisplay(const std::string& v) override { d_.Set(&D::display, v); }
  void SetIndex(int32_t v) override { d_.Set(&D::index, v); }
  void SetCommon(bool v) override { d_.Set(&D::common, v); }
  void SetVisible(bool v) override { d_.Set(&D::visible, v); }
  void SetZeroRptGen(bool v) override { d_.Set(&D::zeroRptGen, v); }
  void SetNianBao(const std::string& v) override { d_.Set(&D::nianBao, v); }
  void SetKjzz(const std::string& v) override { d_.Set(&D::kjzz, v); }
  void SetRptType(const std::string& v) override { d_.Set(&D::rptType, v); }
  void SetNeedBdjy(bool v) override { d_.Set(&D::needBdjy, v); }
  void SetEnabled(bool v) override { d_.Set(&D::enabled, v); }
  void SetPeriodType(const std::string& v) override { d_.Set(&D::periodType, v); }
  void SetGroupCode(const std::string& v) override { d_.Set(&D::groupCode, v); }
  void SetAppCode(const std::string& v) override { d_.Set(&D::appCode, v); }
  void SetValue(const std::string& name, const std::string& value) override;
  bool IsAnnual() override { return GetNianBao() == "nb"; }

 private:
  struct D {
    std::string code, display, nianBao, kjzz, rptType, periodType, groupCode, appCode;
    int32_t index = 0;
    bool common = false, visible = true, zeroRptGen = false, needBdjy = false, enabled = true;
    NamedTexts values;
  };
  LockedData<D> d_;
};

class TKTRXTaxInfoList : public TInfoList<IKTRXTaxInfoList, IKTRXTaxInfo, &IKTRXTaxInfo::GetCode> {
 public:
  ComPtr<IKTRXTaxInfo> Find(const std::string& code) override { return items_.Get(IndexOf(code)); }
  int32_t IndexOf(const std::string& code) override;
  ComPtr<IKTRXTaxInfo> NewTaxInfo() override { return MakeComAs<IKTRXTaxInfo, TKTRXTaxInfo>(); }
};

class TKTRXTaxGroup : public Implements<ComObject, IKTRXTaxGroup> {
 public:
  TKTRXTaxGroup();
  std::string GetCode() override { return d_.Get(&D::code); }
  std::string GetName() override { return d_.Get(&D::name); }
  std::string GetAppCode() override { return d_.Get(&D::appCode); }
  bool GetSelected() override { return d_.Get(&D::selected); }
  bool GetAnnual() override { return d_.Get(&D::annual); }
  ComPtr<IKTRXTaxInfoList> GetTaxInfoList() override { return taxes_; }
  void SetCode(const std::string& v) override { d_.Set(&D::code, v); }
  void SetName(const std::string& v) override { d_.Set(&D::name, v); }
  void SetAppCode(const std::string& v) override { d_.Set(&D::appCode, v); }
  void SetSelected(bool v) override { d_.Set(&D::selected, v); }
  void SetAnnual(bool v) override { d_.Set(&D::annual, v); }
  int32_t IndexOf(const std::string& taxCode) override { return taxes_->IndexOf(taxCode); }
  std::string GetTaxName(const std::string& taxCode) override;
  bool GetNeedBdjy(const std::string& taxCode) override;

 private:
  struct D {
    std::string code, name, appCode;
    bool selected = true, annual = false;
  };
  LockedData<D> d_;
  ComPtr<IKTRXTaxInfoList> taxes_;
};

class TKTRXTaxGroupList : public TInfoList<IKTRXTaxGroupList, IKTRXTaxGroup, &IKTRXTaxGroup::GetCode> {
 public:
  ComPtr<IKTRXTaxGroup> Find(const std::string& code) override { return items_.Get(IndexOf(code)); }
  int32_t IndexOf(const std::string& code) override;
  ComPtr<IKTRXTaxGroup> NewGroup() override { return MakeComAs<IKTRXTaxGroup, TKTRXTaxGroup>(); }
  ComPtr<IKTRXTaxInfo> NewTaxInfo() override { return MakeComAs<IKTRXTaxInfo, TKTRXTaxInfo>(); }
  ComPtr<IKTRXTaxGroup> FindGroupOfTax(const std::string& taxCode) override;
  ComPtr<IKTRXTaxInfo> FindTaxInfo(const std::string& taxCode) override;
};

class TTaxBurdenInfo : public Implements<ComObject, ITaxBurdenInfo> {
 public:
  std::string GetNSRSBH() override { return d_.Get(&D::nsrsbh); }
  std::string GetSZDM() override { return d_.Get(&D::szdm); }
  std::string GetMBSFL() override { return d_.Get(&D::mbsfl); }
  std::string GetGXSJ() override { return d_.Get(&D::gxsj); }
  void SetNSRSBH(const std::string& v) override { d_.Set(&D::nsrsbh, v); }
  void SetSZDM(const std::string& v) override { d_.Set(&D::szdm, v); }
  void SetMBSFL(const std::string& v) override { d_.Set(&D::mbsfl, v); }
  void SetGXSJ(const std::string& v) override { d_.Set(&D::gxsj, v); }

 private:
  struct D {
    std::string nsrsbh, szdm, mbsfl, gxsj;
  };
  LockedData<D> d_;
};

class TTaxBurdenInfoList : public TInfoList<ITaxBurdenInfoList, ITaxBurdenInfo, &ITaxBurdenInfo::GetNSRSBH> {
 public:
  ComPtr<ITaxBurdenInfo> Find(const std::string& nsrsbh, const std::string& szdm) override;
  int32_t IndexOf(const std::string& nsrsbh, const std::string& szdm) override;
  ComPtr<ITaxBurdenInfo> NewItem() override { return MakeComAs<ITaxBurdenInfo, TTaxBurdenInfo>(); }
};

class TTaxClientInfo : public Implements<ComObject, ITaxClientInfo> {
 public:
  std::string GetNSRSBH() override { return d_.Get(&D::nsrsbh); }
  int32_t GetYCCKBSJG() override { return d_.Get(&D::ycckbsjg); }
  std::string GetAutoUpdateSQ() override { return d_.Get(&D::autoUpdateSQ); }
  std::string GetGXSJ() override { return d_.Get(&D::gxsj); }
  void SetNSRSBH(const std::string& v) override { d_.Set(&D::nsrsbh, v); }
  void SetYCCKBSJG(int32_t v) override { d_.Set(&D::ycckbsjg, v); }
  void SetAutoUpdateSQ(const std::string& v) override { d_.Set(&D::autoUpdateSQ, v); }
  void SetGXSJ(const std::string& v) override { d_.Set(&D::gxsj, v); }

 private:
  struct D {
    std::string nsrsbh, autoUpdateSQ, gxsj;
    int32_t ycckbsjg = 0;
  };
  LockedData<D> d_;
};

class TTaxClientInfoList : public TInfoList<ITaxClientInfoList, ITaxClientInfo, &ITaxClientInfo::GetNSRSBH> {
 public:
  ComPtr<ITaxClientInfo> Find(const std::string& nsrsbh) override { return items_.Get(IndexOf(nsrsbh)); }
  int32_t IndexOf(const std::string& nsrsbh) override { return items_.IndexOfKey(nsrsbh); }
  ComPtr<ITaxClientInfo> FindOrCreate(const std::string& nsrsbh) override;
  ComPtr<ITaxClientInfo> NewItem() override { return MakeComAs<ITaxClientInfo, TTaxClientInfo>(); }
};

class TTaxBackupInfo : public Implements<ComObject, ITaxBackupInfo> {
 public:
  std::string GetNSRSBH() override { return d_.Get(&D::nsrsbh); }
  int32_t GetBFHFLX() override { return d_.Get(&D::bfhflx); }
  std::string GetGXSJ() override { return d_.Get(&D::gxsj); }
  void SetNSRSBH(const std::string& v) override { d_.Set(&D::nsrsbh, v); }
  void SetBFHFLX(int32_t v) override { d_.Set(&D::bfhflx, v); }
  void SetGXSJ(const std::string& v) override { d_.Set(&D::gxsj, v); }

 private:
  struct D {
    std::string nsrsbh, gxsj;
    int32_t bfhflx = 0;
  };
  LockedData<D> d_;
};

class TTaxBackupInfoList : public TInfoList<ITaxBackupInfoList, ITaxBackupInfo, &ITaxBackupInfo::GetNSRSBH> {
 public:
  ComPtr<ITaxBackupInfo> Find(const std::string& nsrsbh, int32_t bfhflx) override;
  int32_t IndexOf(const std::string& nsrsbh, int32_t bfhflx) override;
  ComPtr<ITaxBackupInfo> NewItem() override { return MakeComAs<ITaxBackupInfo, TTaxBackupInfo>(); }
  ComPtr<ITaxBackupInfoList> NewList() override { return MakeComAs<ITaxBackupInfoList, TTaxBackupInfoList>(); }
  std::string ToJson() override;
};

class TTaxApprovedInfo : public Implements<ComObject, ITaxApprovedInfo> {
 public:
  std::string GetAppCode() override { return d_.Get(&D::appcode); }
  std::string GetSbssq() override { return d_.Get(&D::sbssq); }
  std::string GetNsrsbh() override { return d_.Get(&D::nsrsbh); }
  bool GetSaved() override { return d_.Get(&D::saved); }
  void SetAppCode(const std::string& v) override { d_.Set(&D::appcode, v); }
  void SetSbssq(const std::string& v) override { d_.Set(&D::sbssq, v); }
  void SetNsrsbh(const std::string& v) override { d_.Set(&D::nsrsbh, v); }
  void SetSaved(bool v) override { d_.Set(&D::saved, v); }

 private:
  struct D {
    std::string appcode, sbssq, nsrsbh;
    bool saved = false;
  };
  LockedData<D> d_;
};

class TTaxApprovedInfoList : public TInfoList<ITaxApprovedInfoList, ITaxApprovedInfo, &ITaxApprovedInfo::GetNsrsbh> {
 public:
  ComPtr<ITaxApprovedInfo> NewItem() override { return MakeComAs<ITaxApprovedInfo, TTaxApprovedInfo>(); }
  void Insert(int32_t index, ITaxApprovedInfo* item) override;
};

class TTaxCBSQKInfo : public Implements<ComObject, ITaxCBSQKInfo> {
 public:
  std::string GetNsrsbh() override { return d_.Get(&D::nsrsbh); }
  std::string GetSbssq() override { return d_.Get(&D::sbssq); }
  std::string GetAppCode() override { return d_.Get(&D::appcode); }
  std::string GetCszt() override { return d_.Get(&D::cszt); }
  std::string GetCsztmc() override { return d_.Get(&D::csztmc); }
  std::string GetQkzt() override { return d_.Get(&D::qkzt); }
  std::string GetQkztmc() override { return d_.Get(&D::qkztmc); }
  TDateTime GetGxsj() override { return d_.Get(&D::gxsj); }
  bool GetCheck() override { return d_.Get(&D::check); }
  bool GetModified() override { return d_.Get(&D::modified); }
  void SetNsrsbh(const std::string& v) override { Change(&D::nsrsbh, v); }
  void SetSbssq(const std::string& v) override { Change(&D::sbssq, v); }
  void SetAppCode(const std::string& v) override { Change(&D::appcode, v); }
  void SetCszt(const std::string& v) override { Change(&D::cszt, v); }
  void SetCsztmc(const std::string& v) override { Change(&D::csztmc, v); }
  void SetQkzt(const std::string& v) override { Change(&D::qkzt, v); }
  void SetQkztmc(const std::string& v) override { Change(&D::qkztmc, v); }
  void SetGxsj(TDateTime v) override { Change(&D::gxsj, v); }
  void SetCheck(bool v) override { Change(&D::check, v); }
  void SetModified(bool v) override { d_.Set(&D::modified, v); }

 private:
  struct D {
    std::string nsrsbh, sbssq, appcode, cszt, csztmc, qkzt, qkztmc;
    TDateTime gxsj = 0;
    bool check = false, modified = false;
  };
  template <class M, class V>
  void Change(M D::*field, const V& value) {
    d_.With([&](D& d) {
      d.*field = value;
      d.modified = true;
    });
  }
  LockedData<D> d_;
};

class TTaxCBSQKInfoList : public TInfoList<ITaxCBSQKInfoList, ITaxCBSQKInfo, &ITaxCBSQKInfo::GetNsrsbh> {
 public:
  int32_t Find(const std::string& nsrsbh, const std::string& sbssq) override;
  ComPtr<ITaxCBSQKInfo> FindItem(const std::string& nsrsbh, const std::string& sbssq) override;
  ComPtr<ITaxCBSQKInfo> NewItem(const std::string& nsrsbh, const std::string& sbssq,
                                const std::string& appcode) override;
  ComPtr<ITaxCBSQKInfoList> NewList() override { return MakeComAs<ITaxCBSQKInfoList, TTaxCBSQKInfoList>(); }
  ComPtr<ITaxCBSQKInfo> First() override { return items_.First(); }
};

class TTaxAgencyInfo : public Implements<ComObject, ITaxAgencyInfo> {
 public:
  int32_t GetDLLX() override { return d_.Get(&D::dllx); }
  std::string GetQYID() override { return d_.Get(&D::qyid); }
  std::string GetJGID() override { return d_.Get(&D::jgid); }
  std::string GetDLJGDM() override { return d_.Get(&D::dljgdm); }
  std::string GetDLJGMC() override { return d_.Get(&D::dljgmc); }
  std::string GetValue(const std::string& name) override;
  void SetDLLX(int32_t v) override { d_.Set(&D::dllx, v); }
  void SetQYID(const std::string& v) override { d_.Set(&D::qyid, v); }
  void SetJGID(const std::string& v) override { d_.Set(&D::jgid, v); }
  void SetDLJGDM(const std::string& v) override { d_.Set(&D::dljgdm, v); }
  void SetDLJGMC(const std::string& v) override { d_.Set(&D::dljgmc, v); }
  void SetValue(const std::string& name, const std::string& value) override;
  int32_t ValueCount() override;
  std::string ValueName(int32_t index) override;

 private:
  struct D {
    std::string qyid, jgid, dljgdm, dljgmc;
    int32_t dllx = 0;
    NamedTexts values;
  };
  LockedData<D> d_;
};

}  // namespace ktrx

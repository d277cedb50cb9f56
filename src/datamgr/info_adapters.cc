#include "datamgr/info_adapters.h"

#include <charconv>
#include <cstdlib>

#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

template <class I>
Property<I> Text(const char* name, std::string (I::*get)(), void (I::*set)(const std::string&)) {
  return {name, [get](I* o) { return (o->*get)(); }, [set](I* o, const std::string& v) { (o->*set)(v); }};
}

// "1" or "true" (any case) sets the flag; it reads as "1" or "0".
template <class I>
Property<I> Flag(const char* name, bool (I::*get)(), void (I::*set)(bool)) {
  return {name, [get](I* o) { return std::string((o->*get)() ? "1" : "0"); },
          [set](I* o, const std::string& v) { (o->*set)(v == "1" || EqualsIgnoreCase(v, "true")); }};
}

// Decimal text; a text that is not a number sets 0.
template <class I>
Property<I> Int(const char* name, int32_t (I::*get)(), void (I::*set)(int32_t)) {
  return {name, [get](I* o) { return std::to_string((o->*get)()); },
          [set](I* o, const std::string& v) { (o->*set)(static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10))); }};
}

// The shortest text that reads back as the same amount.
template <class I>
Property<I> Amount(const char* name, double (I::*get)(), void (I::*set)(double)) {
  return {name,
          [get](I* o) {
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, (o->*get)());
            return std::string(buf, r.ptr);
          },
          [set](I* o, const std::string& v) { (o->*set)(std::strtod(v.c_str(), nullptr)); }};
}

// One of the object's named values.
template <class I>
Property<I> NamedValue(const char* name) {
  return {name, [name](I* o) { return o->GetValue(name); },
          [name](I* o, const std::string& v) { o->SetValue(name, v); }};
}

using D = ITaxDeclareInfoV2;
using R = ITaxDeclareReportInfoV3;
using C = IKTRXCompanyInfo;

}  // namespace

const PropertyTable<ITaxDeclareInfoV2>& PropertiesOf(ITaxDeclareInfoV2*) {
  static const PropertyTable<D> t = {
      Text("nsrsbh", &D::GetNSRSBH, &D::SetNSRSBH),
      Text("sbssq", &D::GetSBSSQ, &D::SetSBSSQ),
      Text("appcode", &D::GetAPPCODE, &D::SetAPPCODE),
      Text("sbzldm", &D::GetSBZLDM, &D::SetSBZLDM),
      Text("sbzt", &D::GetSBZT, &D::SetSBZT),
      Text("sbztmc", &D::GetSBZTMC, &D::SetSBZTMC),
      Text("sbsj", &D::GetSBSJ, &D::SetSBSJ),
      Amount("se", &D::GetSE, &D::SetSE),
      Text("fkjg", &D::GetFKJG, &D::SetFKJG),
      Text("fksj", &D::GetFKSJ, &D::SetFKSJ),
      Text("sbglwj", &D::GetSBGLWJ, &D::SetSBGLWJ),
      Flag("sfysc", &D::GetSFYSC, &D::SetSFYSC),
      Text("rptzt", &D::GetRPTZT, &D::SetRPTZT),
      Text("rptztmc", &D::GetRPTZTMC, &D::SetRPTZTMC),
      Flag("sfysclmbk", &D::GetSFYSCLMBK, &D::SetSFYSCLMBK),
      // The batch values of a batch send: "sbpc=..;sblx=..;sblxmc=..".
      Text("kzxx", &D::GetExtParams, &D::SetExtParams),
  };
  return t;
}

const PropertyTable<ITaxDeclareReportInfoV3>& PropertiesOf(ITaxDeclareReportInfoV3*) {
  static const PropertyTable<R> t = {
      Text("nsrsbh", &R::GetNSRSBH, &R::SetNSRSBH),
      Text("sbssq", &R::GetSBSSQ, &R::SetSBSSQ),
      Text("appcode", &R::GetAPPCODE, &R::SetAPPCODE),
      Text("sbzldm", &R::GetSBZLDM, &R::SetSBZLDM),
      Text("bbdm", &R::GetCODE, &R::SetCODE),
      Text("bbmc", &R::GetNAME, &R::SetNAME),
      // The form's flag; the table keeps it inverted in sfkb.
      Flag("flag", &R::GetSFKB, &R::SetSFKB),
      Text("bbwj", &R::GetReportData, &R::SetReportData),
  };
  return t;
}

const PropertyTable<ITaxBackupInfo>& PropertiesOf(ITaxBackupInfo*) {
  using B = ITaxBackupInfo;
  static const PropertyTable<B> t = {
      Text("nsrsbh", &B::GetNSRSBH, &B::SetNSRSBH),
      Int("bfhflx", &B::GetBFHFLX, &B::SetBFHFLX),
      Text("gxsj", &B::GetGXSJ, &B::SetGXSJ),
  };
  return t;
}

const PropertyTable<ITaxClientInfo>& PropertiesOf(ITaxClientInfo*) {
  using K = ITaxClientInfo;
  static const PropertyTable<K> t = {
      Text("nsrsbh", &K::GetNSRSBH, &K::SetNSRSBH),
      Int("ycckbsjg", &K::GetYCCKBSJG, &K::SetYCCKBSJG),
      Text("autoupdatesq", &K::GetAutoUpdateSQ, &K::SetAutoUpdateSQ),
      Text("gxsj", &K::GetGXSJ, &K::SetGXSJ),
  };
  return t;
}

const PropertyTable<ITaxCBSQKInfo>& PropertiesOf(ITaxCBSQKInfo*) {
  using Q = ITaxCBSQKInfo;
  static const PropertyTable<Q> t = {
      Text("nsrsbh", &Q::GetNsrsbh, &Q::SetNsrsbh),
      Text("sbssq", &Q::GetSbssq, &Q::SetSbssq),
      Text("appcode", &Q::GetAppCode, &Q::SetAppCode),
      Text("cbszt", &Q::GetCszt, &Q::SetCszt),
      Text("cbsztmc", &Q::GetCsztmc, &Q::SetCsztmc),
      Text("qkzt", &Q::GetQkzt, &Q::SetQkzt),
      Text("qkztmc", &Q::GetQkztmc, &Q::SetQkztmc),
  };
  return t;
}

const PropertyTable<IKTRXCompanyInfo>& PropertiesOf(IKTRXCompanyInfo*) {
  static const PropertyTable<C> t = {
      // The host's platform record.
      Text("QYID", &C::GetQYID, &C::SetQYID),
      Text("QYSBH", &C::GetQYSBH, &C::SetQYSBH),
      Text("QYDJXH", &C::GetQYDJXH, &C::SetQYDJXH),
      Text("SWDJZH", &C::GetSWDJZH, &C::SetSWDJZH),
      Text("QYMC", &C::GetQYMC, &C::SetQYMC),
      Text("FDDBRMC", &C::GetFDDBRMC, &C::SetFDDBRMC),
      Text("CWFZR", &C::GetCWFZR, &C::SetCWFZR),
      Text("CWFZRLXHM", &C::GetCWFZRLXHM, &C::SetCWFZRLXHM),
      Text("CWFZRBGDH", &C::GetCWFZRBGDH, &C::SetCWFZRBGDH),
      Text("BSY", &C::GetBSY, &C::SetBSY),
      Text("BSYLXHM", &C::GetBSYLXHM, &C::SetBSYLXHM),
      Text("BSYBGDH", &C::GetBSYBGDH, &C::SetBSYBGDH),
      Text("XZQHDM", &C::GetXZQHDM, &C::SetXZQHDM),
      Text("JYDXZQHDM", &C::GetJYDXZQHDM, &C::SetJYDXZQHDM),
      Text("ZCDZ", &C::GetZCDZ, &C::SetZCDZ),
      Text("YYDZ", &C::GetYYDZ, &C::SetYYDZ),
      Text("YZBM", &C::GetYZBM, &C::SetYZBM),
      Text("EMAIL", &C::GetEMAIL, &C::SetEMAIL),
      Text("QYDHHM", &C::GetQYDHHM, &C::SetQYDHHM),
      Text("QYCZHM", &C::GetQYCZHM, &C::SetQYCZHM),
      Text("HYDM", &C::GetHYDM, &C::SetHYDM),
      Text("HYMC", &C::GetHYMC, &C::SetHYMC),
      // The local record (qy_xxb); the remarks bz1..bz5 are named values.
      Text("qyid", &C::Getqyid, &C::Setqyid),
      Text("LXR", &C::GetLXR, &C::SetLXR),
      Text("SMR", &C::GetSMR, &C::SetSMR),
      Text("SQR", &C::GetSQR, &C::SetSQR),
      Text("SJ", &C::GetSJ, &C::SetSJ),
      NamedValue<C>("remark1"),
      NamedValue<C>("remark2"),
      NamedValue<C>("remark3"),
      NamedValue<C>("remark4"),
      NamedValue<C>("remark5"),
      Text("NSRTYPE", &C::GetNSRTYPE, &C::SetNSRTYPE),
      Text("LastSyncTimeZHZX", &C::GetLastSyncTimeZHZX, &C::SetLastSyncTimeZHZX),
      Text("LastSyncTimeDZPT", &C::GetLastSyncTimeDZPT, &C::SetLastSyncTimeDZPT),
      // "1" valid, "0" deleted.
      Flag("yxbz", &C::GetYXBZ, &C::SetYXBZ),
  };
  return t;
}

const PropertyTable<ITaxBurdenInfo>& PropertiesOf(ITaxBurdenInfo*) {
  using T = ITaxBurdenInfo;
  static const PropertyTable<T> t = {
      Text("nsrsbh", &T::GetNSRSBH, &T::SetNSRSBH),
      Text("szdm", &T::GetSZDM, &T::SetSZDM),
      Text("mbsfl", &T::GetMBSFL, &T::SetMBSFL),
      Text("gxsj", &T::GetGXSJ, &T::SetGXSJ),
  };
  return t;
}

const PropertyTable<IKTRXTaxGroup>& PropertiesOf(IKTRXTaxGroup*) {
  using G = IKTRXTaxGroup;
  static const PropertyTable<G> t = {
      Text("channelCode", &G::GetCode, &G::SetCode),
      Text("channelName", &G::GetName, &G::SetName),
  };
  return t;
}

// The attributes of a tax item of "TaxInfoMap.xml", plus the code of its group.
const PropertyTable<IKTRXTaxInfo>& PropertiesOf(IKTRXTaxInfo*) {
  using X = IKTRXTaxInfo;
  static const PropertyTable<X> t = {
      Text("code", &X::GetCode, &X::SetCode),
      Text("display", &X::GetDisplay, &X::SetDisplay),
      Int("index", &X::GetIndex, &X::SetIndex),
      Flag("common", &X::GetCommon, &X::SetCommon),
      Flag("visible", &X::GetVisible, &X::SetVisible),
      Flag("ZeroRptGen", &X::GetZeroRptGen, &X::SetZeroRptGen),
      Text("NianBao", &X::GetNianBao, &X::SetNianBao),
      Text("kjzz", &X::GetKjzz, &X::SetKjzz),
      Text("RptType", &X::GetRptType, &X::SetRptType),
      Flag("NeedBdjy", &X::GetNeedBdjy, &X::SetNeedBdjy),
      Text("PeriodType", &X::GetPeriodType, &X::SetPeriodType),
      Text("groupCode", &X::GetGroupCode, &X::SetGroupCode),
  };
  return t;
}

ComPtr<ITaxDeclareInfoV2> NewItemOf(ITaxDeclareInfoList* list) { return list->NewDeclareInfo(); }
ComPtr<ITaxDeclareReportInfoV3> NewItemOf(ITaxDeclareReportInfoList* list) { return list->NewReportInfo(); }
ComPtr<ITaxBackupInfo> NewItemOf(ITaxBackupInfoList* list) { return list->NewItem(); }
ComPtr<ITaxClientInfo> NewItemOf(ITaxClientInfoList* list) { return list->NewItem(); }
ComPtr<ITaxCBSQKInfo> NewItemOf(ITaxCBSQKInfoList* list) { return list->NewItem("", "", ""); }
ComPtr<IKTRXCompanyInfo> NewItemOf(IKTRXCompanyInfoList* list) { return list->NewCompanyInfo(); }
ComPtr<ITaxBurdenInfo> NewItemOf(ITaxBurdenInfoList* list) { return list->NewItem(); }
ComPtr<IKTRXTaxGroup> NewItemOf(IKTRXTaxGroupList* list) { return list->NewGroup(); }
ComPtr<IKTRXTaxInfo> NewItemOf(IKTRXTaxInfoList* list) { return list->NewTaxInfo(); }

}  // namespace ktrx

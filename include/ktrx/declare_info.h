// Declarations (one per company, tax period, sub-system and declaration kind) and
// their report forms, as the declaration records hold them and the sub-systems
// report them.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"

namespace ktrx {

struct IKTRXTaxInfo;

// One report form of a declaration.
struct ITaxDeclareReportInfoV3 : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{4831E892-0D80-48B1-A32D-FB501C9F9356}");

  virtual std::string GetNSRSBH() = 0;
  virtual std::string GetSBSSQ() = 0;
  virtual std::string GetAPPCODE() = 0;
  virtual std::string GetSBZLDM() = 0;
  // The report form code (bbdm) and name (bbmc).
  virtual std::string GetCODE() = 0;
  virtual std::string GetNAME() = 0;
  // The form's flag, stored inverted in sfkb ("0" when true).
  virtual bool GetSFKB() = 0;
  // The filled report file (bytes; as stored, i.e. still compressed after a query).
  virtual std::string GetReportData() = 0;
  // The filling state of the form and its name.
  virtual std::string GetRPTZT() = 0;
  virtual std::string GetRPTZTMC() = 0;
  // Further values as "name=value;..." text.
  virtual std::string GetExtParams() = 0;

  virtual void SetNSRSBH(const std::string& value) = 0;
  virtual void SetSBSSQ(const std::string& value) = 0;
  virtual void SetAPPCODE(const std::string& value) = 0;
  virtual void SetSBZLDM(const std::string& value) = 0;
  virtual void SetCODE(const std::string& value) = 0;
  virtual void SetNAME(const std::string& value) = 0;
  virtual void SetSFKB(bool value) = 0;
  virtual void SetReportData(const std::string& bytes) = 0;
  virtual void SetRPTZT(const std::string& value) = 0;
  virtual void SetRPTZTMC(const std::string& value) = 0;
  virtual void SetExtParams(const std::string& value) = 0;

  // Copies every field of another report form.
  virtual void Assign(ITaxDeclareReportInfoV3* source) = 0;

 protected:
  ~ITaxDeclareReportInfoV3() = default;
};

// The report forms of a declaration, in order. Safe to use from several threads.
struct ITaxDeclareReportInfoList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{38D730E9-42CC-44D9-9F1B-490AC9208B99}");

  virtual int32_t Count() = 0;
  virtual ComPtr<ITaxDeclareReportInfoV3> Items(int32_t index) = 0;  // nil out of range
  // The first form with the code (exact comparison); nil / -1 when absent.
  virtual ComPtr<ITaxDeclareReportInfoV3> FindByCode(const std::string& code) = 0;
  virtual int32_t IndexOfCode(const std::string& code) = 0;
  virtual int32_t IndexOf(ITaxDeclareReportInfoV3* item) = 0;
  virtual int32_t Add(ITaxDeclareReportInfoV3* item) = 0;
  virtual void Insert(int32_t index, ITaxDeclareReportInfoV3* item) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual int32_t Remove(ITaxDeclareReportInfoV3* item) = 0;
  virtual void Clear() = 0;
  virtual ComPtr<ITaxDeclareReportInfoV3> NewReportInfo() = 0;
  virtual ComPtr<ITaxDeclareReportInfoList> NewList() = 0;

 protected:
  ~ITaxDeclareReportInfoList() = default;
};

// One declaration.
struct ITaxDeclareInfoV2 : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{5A6A9B02-C819-4373-BD65-8D0445C6F694}");

  virtual std::string GetNSRSBH() = 0;
  virtual std::string GetSBSSQ() = 0;
  virtual std::string GetAPPCODE() = 0;
  virtual std::string GetSBZLDM() = 0;
  virtual std::string GetSBZLMC() = 0;
  // The state code as the sub-system reported it ("-1", "0", "2" to "9") and its name.
  virtual std::string GetSBZT() = 0;
  virtual std::string GetSBZTMC() = 0;
  // The agency's unified state code; the reported code when none was set.
  virtual std::string GetSBZT_KTRX() = 0;
  // "yyyy-mm-dd hh:nn:ss" (empty when not declared).
  virtual std::string GetSBSJ() = 0;
  // Tax amount (currency).
  virtual double GetSE() = 0;
  virtual std::string GetFKJG() = 0;  // feedback result (bytes)
  virtual std::string GetFKSJ() = 0;
  virtual std::string GetSBGLWJ() = 0;  // related declaration file (bytes)
  virtual bool GetSFYSC() = 0;
  virtual std::string GetRPTZT() = 0;
  virtual std::string GetRPTZTMC() = 0;
  virtual bool GetSFYSCLMBK() = 0;
  // Extension values "name=value;..." (sbpc, sblx, sblxmc of batch sends).
  virtual std::string GetExtParams() = 0;
  // One extension value; empty when absent.
  virtual std::string GetExtValue(const std::string& name) = 0;
  // The year of an annual declaration whose period was replaced by that year.
  virtual std::string GetNDSBSSQ() = 0;
  // The sub-system's overview text of the declaration.
  virtual std::string GetSBGL() = 0;
  // The state codes that count as declared for this declaration ("3,4,5,6";
  // "," "|" or ";" separated); empty: the sub-system's default list.
  virtual std::string GetDeclaredStates() = 0;
  // The report forms (never nil).
  virtual ComPtr<ITaxDeclareReportInfoList> GetReportList() = 0;

  virtual void SetNSRSBH(const std::string& value) = 0;
  virtual void SetSBSSQ(const std::string& value) = 0;
  virtual void SetAPPCODE(const std::string& value) = 0;
  virtual void SetSBZLDM(const std::string& value) = 0;
  virtual void SetSBZLMC(const std::string& value) = 0;
  virtual void SetSBZT(const std::string& value) = 0;
  virtual void SetSBZTMC(const std::string& value) = 0;
  virtual void SetSBZT_KTRX(const std::string& value) = 0;
  virtual void SetSBSJ(const std::string& value) = 0;
  virtual void SetSE(double value) = 0;
  virtual void SetFKJG(const std::string& bytes) = 0;
  virtual void SetFKSJ(const std::string& value) = 0;
  virtual void SetSBGLWJ(const std::string& bytes) = 0;
  virtual void SetSFYSC(bool value) = 0;
  virtual void SetRPTZT(const std::string& value) = 0;
  virtual void SetRPTZTMC(const std::string& value) = 0;
  virtual void SetSFYSCLMBK(bool value) = 0;
  virtual void SetExtParams(const std::string& value) = 0;
  // Replaces or appends one extension value.
  virtual void SetExtValue(const std::string& name, const std::string& value) = 0;
  virtual void SetNDSBSSQ(const std::string& value) = 0;
  virtual void SetSBGL(const std::string& value) = 0;
  virtual void SetDeclaredStates(const std::string& value) = 0;
  virtual void SetReportList(ITaxDeclareReportInfoList* list) = 0;

  // True when the unified state code counts as declared: one of the declared
  // state codes when the declaration carries them, otherwise by sub-system
  // ("56" and others: "3", "4", "5", "6"; "67": "2", "3", "4", "5", "6").
  virtual bool IsDeclared() = 0;
  // State "2": sent, no feedback yet.
  virtual bool IsAwaitingFeedback() = 0;
  // The declaration kind of the application context's tax groups; nil when the
  // code names none.
  virtual ComPtr<IKTRXTaxInfo> GetTaxInfo() = 0;
  // Copies every field; the report forms are copied into a new list.
  virtual void Assign(ITaxDeclareInfoV2* source) = 0;

 protected:
  ~ITaxDeclareInfoV2() = default;
};

// The declarations the application context holds. Texts compare exactly except
// the taxpayer number, which ignores case. Safe to use from several threads;
// BeginUpdate/EndUpdate hold the list for one thread across several calls (they
// nest; an EndUpdate of a thread that holds no update does nothing). Hold it with
// TDeclareListUpdate, so that code between them that throws cannot leave the list
// held.
struct ITaxDeclareInfoList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{6E386BDB-2DD9-4512-AA50-BC876F0D59E1}");

  virtual int32_t Count() = 0;
  virtual ComPtr<ITaxDeclareInfoV2> Items(int32_t index) = 0;  // nil out of range
  virtual int32_t Add(ITaxDeclareInfoV2* item) = 0;
  virtual void Insert(int32_t index, ITaxDeclareInfoV2* item) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual int32_t Remove(ITaxDeclareInfoV2* item) = 0;
  virtual void Clear() = 0;
  virtual int32_t IndexOf(ITaxDeclareInfoV2* item) = 0;
  virtual ComPtr<ITaxDeclareInfoV2> NewDeclareInfo() = 0;
  virtual ComPtr<ITaxDeclareInfoList> NewList() = 0;

  // The declaration of (taxpayer number, kind, period); nil / -1 when absent.
  virtual ComPtr<ITaxDeclareInfoV2> Find(const std::string& nsrsbh, const std::string& sbzldm,
                                         const std::string& sbssq) = 0;
  virtual int32_t IndexOfDeclare(const std::string& nsrsbh, const std::string& sbzldm, const std::string& sbssq) = 0;
  // The same with the sub-system's code too (an empty code matches any).
  virtual ComPtr<ITaxDeclareInfoV2> FindByApp(const std::string& nsrsbh, const std::string& appcode,
                                              const std::string& sbzldm, const std::string& sbssq) = 0;
  // Adds to out, in list order, the declarations that match every non-empty
  // argument; answers how many were added.
  virtual int32_t Select(const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzldm,
                         const std::string& appcode, ITaxDeclareInfoList* out) = 0;
  virtual int32_t GetCompanyDeclareInfos(const std::string& nsrsbh, ITaxDeclareInfoList* out) = 0;
  virtual int32_t GetDeclareInfos(const std::string& nsrsbh, const std::string& sbssq, ITaxDeclareInfoList* out) = 0;
  virtual int32_t GetKindDeclareInfos(const std::string& sbzldm, ITaxDeclareInfoList* out) = 0;
  // By a period key "<nsrsbh>~<sbssq>": either side may be empty ("~202401": every
  // company's declarations of 202401). A key without "~" is a taxpayer number.
  virtual int32_t GetDeclareInfosByKey(const std::string& key, ITaxDeclareInfoList* out) = 0;

  // The period the list was loaded for.
  virtual std::string GetSbssq() = 0;
  virtual void SetSbssq(const std::string& sbssq) = 0;

  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;

 protected:
  ~ITaxDeclareInfoList() = default;
};

// Holds a declaration list for the calling thread from construction to destruction.
class TDeclareListUpdate {
 public:
  explicit TDeclareListUpdate(ITaxDeclareInfoList* list) : list_(list) {
    if (list_) list_->BeginUpdate();
  }
  ~TDeclareListUpdate() {
    if (list_) list_->EndUpdate();
  }
  TDeclareListUpdate(const TDeclareListUpdate&) = delete;
  TDeclareListUpdate& operator=(const TDeclareListUpdate&) = delete;

 private:
  ComPtr<ITaxDeclareInfoList> list_;
};

// "<nsrsbh>~<sbssq>", the key GetDeclareInfosByKey takes.
inline std::string DeclarePeriodKey(const std::string& nsrsbh, const std::string& sbssq) {
  return nsrsbh + "~" + sbssq;
}

}  // namespace ktrx

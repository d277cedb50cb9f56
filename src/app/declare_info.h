// Declarations and their report forms.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/info_generation.h"
#include "app/keyed_list.h"
#include "app/locked_data.h"
#include "ktrx/declare_info.h"

namespace ktrx {

// One report form of a declaration. Each getter and setter locks for a single field only, so a
// caller that reads several fields in turn may see a change made between them; Assign replaces
// them all at once.
class TTaxDeclareReportInfo : public Implements<ComObject, ITaxDeclareReportInfoV3> {
 public:
  std::string GetNSRSBH() override { return d_.Get(&Data::nsrsbh); }
  std::string GetSBSSQ() override { return d_.Get(&Data::sbssq); }
  std::string GetAPPCODE() override { return d_.Get(&Data::appcode); }
  std::string GetSBZLDM() override { return d_.Get(&Data::sbzldm); }
  std::string GetCODE() override { return d_.Get(&Data::code); }
  std::string GetNAME() override { return d_.Get(&Data::name); }
  bool GetSFKB() override { return d_.Get(&Data::sfkb); }
  std::string GetReportData() override { return d_.Get(&Data::report); }
  std::string GetRPTZT() override { return d_.Get(&Data::rptzt); }
  std::string GetRPTZTMC() override { return d_.Get(&Data::rptztmc); }
  std::string GetExtParams() override { return d_.Get(&Data::ext); }
  void SetNSRSBH(const std::string& v) override { d_.Set(&Data::nsrsbh, v); }
  void SetSBSSQ(const std::string& v) override { d_.Set(&Data::sbssq, v); }
  void SetAPPCODE(const std::string& v) override { d_.Set(&Data::appcode, v); }
  void SetSBZLDM(const std::string& v) override { d_.Set(&Data::sbzldm, v); }
  void SetCODE(const std::string& v) override { d_.Set(&Data::code, v); }
  void SetNAME(const std::string& v) override { d_.Set(&Data::name, v); }
  void SetSFKB(bool value) override { d_.Set(&Data::sfkb, value); }
  void SetReportData(const std::string& v) override { d_.Set(&Data::report, v); }
  void SetRPTZT(const std::string& v) override { d_.Set(&Data::rptzt, v); }
  void SetRPTZTMC(const std::string& v) override { d_.Set(&Data::rptztmc, v); }
  void SetExtParams(const std::string& v) override { d_.Set(&Data::ext, v); }
  // Copies every field from the source and ignores null and the object itself.
  void Assign(ITaxDeclareReportInfoV3* source) override;

 private:
  // The fields sit in one struct so that Assign can fill a separate copy and move it in as a
  // whole. A new field must also be added to Assign, or it falls back to its default there.
  struct Data {
    std::string nsrsbh, sbssq, appcode, sbzldm, code, name, report, rptzt, rptztmc, ext;
    bool sfkb = false;
  };
  LockedData<Data> d_;
};

// An ordered list of report forms. It shares the objects it is given, so a change to a form is
// visible through each list that holds it.
class TTaxDeclareReportInfoList : public Implements<ComObject, ITaxDeclareReportInfoList> {
 public:
  int32_t Count() override { return items_.Count(); }
  ComPtr<ITaxDeclareReportInfoV3> Items(int32_t index) override { return items_.Get(index); }
  // Finds the position by the form's present code and then fetches the item there.
  ComPtr<ITaxDeclareReportInfoV3> FindByCode(const std::string& code) override { return items_.Get(IndexOfCode(code)); }
  int32_t IndexOfCode(const std::string& code) override;
  int32_t IndexOf(ITaxDeclareReportInfoV3* item) override { return items_.IndexOf(item); }
  // Gives -1 for null, without touching the list.
  int32_t Add(ITaxDeclareReportInfoV3* item) override;
  void Insert(int32_t index, ITaxDeclareReportInfoV3* item) override;
  void Delete(int32_t index) override { items_.Delete(index); }
  int32_t Remove(ITaxDeclareReportInfoV3* item) override { return items_.Remove(item); }
  void Clear() override { items_.Clear(); }
  // Makes a blank form that does not belong to the list yet; the caller fills it and then adds it,
  // as TTaxDeclareInfo::Assign does.
  ComPtr<ITaxDeclareReportInfoV3> NewReportInfo() override;
  // The new list is empty and has no tie to this one.
  ComPtr<ITaxDeclareReportInfoList> NewList() override;

 private:
  // Filed under the code a form had when it was added; IndexOfCode does not rely on that key.
  TypedKeyedList<ITaxDeclareReportInfoV3> items_;
};

// One declaration: its identifying fields, its states, free name and value pairs, and its report
// forms. Single fields are locked one at a time, as in the form class above, while changes to the
// identifying number, period or form code also signal derived lists.
class TTaxDeclareInfo : public Implements<ComObject, ITaxDeclareInfoV2> {
 public:
  TTaxDeclareInfo();

  std::string GetNSRSBH() override { return d_.Get(&Data::nsrsbh); }
  std::string GetSBSSQ() override { return d_.Get(&Data::sbssq); }
  std::string GetAPPCODE() override { return d_.Get(&Data::appcode); }
  std::string GetSBZLDM() override { return d_.Get(&Data::sbzldm); }
  std::string GetSBZLMC() override { return d_.Get(&Data::sbzlmc); }
  std::string GetSBZT() override { return d_.Get(&Data::sbzt); }
  std::string GetSBZTMC() override { return d_.Get(&Data::sbztmc); }
  // Gives the plain state when no separate one is set, so the result is empty only when both are.
  std::string GetSBZT_KTRX() override;
  std::string GetSBSJ() override { return d_.Get(&Data::sbsj); }
  double GetSE() override { return d_.Get(&Data::se); }
  std::string GetFKJG() override { return d_.Get(&Data::fkjg); }
  std::string GetFKSJ() override { return d_.Get(&Data::fksj); }
  std::string GetSBGLWJ() override { return d_.Get(&Data::sbglwj); }
  bool GetSFYSC() override { return d_.Get(&Data::sfysc); }
  std::string GetRPTZT() override { return d_.Get(&Data::rptzt); }
  std::string GetRPTZTMC() override { return d_.Get(&Data::rptztmc); }
  bool GetSFYSCLMBK() override { return d_.Get(&Data::sfysclmbk); }
  std::string GetExtParams() override { return d_.Get(&Data::ext); }
  // Looks up one name in the "name=value;name=value" text of GetExtParams and gives "" if it is
  // not there.
  std::string GetExtValue(const std::string& name) override;
  std::string GetNDSBSSQ() override { return d_.Get(&Data::ndsbssq); }
  std::string GetSBGL() override { return d_.Get(&Data::sbgl); }
  std::string GetDeclaredStates() override { return d_.Get(&Data::declared); }
  // Creates the list on the first call, so the caller gets a list it can add to, even for a new
  // declaration.
  ComPtr<ITaxDeclareReportInfoList> GetReportList() override;

  // The number, period and form are what lists derived from the declarations show.
  void SetNSRSBH(const std::string& v) override { SetKeyPart(&Data::nsrsbh, v); }
  void SetSBSSQ(const std::string& v) override { SetKeyPart(&Data::sbssq, v); }
  void SetAPPCODE(const std::string& v) override { d_.Set(&Data::appcode, v); }
  void SetSBZLDM(const std::string& v) override { SetKeyPart(&Data::sbzldm, v); }
  void SetSBZLMC(const std::string& v) override { d_.Set(&Data::sbzlmc, v); }
  // Also changes what GetSBZT_KTRX and IsDeclared answer, as long as no separate state is set.
  void SetSBZT(const std::string& v) override { d_.Set(&Data::sbzt, v); }
  void SetSBZTMC(const std::string& v) override { d_.Set(&Data::sbztmc, v); }
  // Setting "" removes the separate state, and the plain one shows through again.
  void SetSBZT_KTRX(const std::string& v) override { d_.Set(&Data::sbzt_ktrx, v); }
  void SetSBSJ(const std::string& v) override { d_.Set(&Data::sbsj, v); }
  void SetSE(double value) override { d_.Set(&Data::se, value); }
  void SetFKJG(const std::string& v) override { d_.Set(&Data::fkjg, v); }
  void SetFKSJ(const std::string& v) override { d_.Set(&Data::fksj, v); }
  void SetSBGLWJ(const std::string& v) override { d_.Set(&Data::sbglwj, v); }
  void SetSFYSC(bool value) override { d_.Set(&Data::sfysc, value); }
  void SetRPTZT(const std::string& v) override { d_.Set(&Data::rptzt, v); }
  void SetRPTZTMC(const std::string& v) override { d_.Set(&Data::rptztmc, v); }
  void SetSFYSCLMBK(bool value) override { d_.Set(&Data::sfysclmbk, value); }
  // Replaces the whole text, including pairs stored earlier through SetExtValue; use that method
  // to change one pair and keep the others.
  void SetExtParams(const std::string& v) override { d_.Set(&Data::ext, v); }
  void SetExtValue(const std::string& name, const std::string& value) override;
  void SetNDSBSSQ(const std::string& v) override { d_.Set(&Data::ndsbssq, v); }
  void SetSBGL(const std::string& v) override { d_.Set(&Data::sbgl, v); }
  // An empty value brings back the defaults of the sub-system in IsDeclared.
  void SetDeclaredStates(const std::string& v) override { d_.Set(&Data::declared, v); }
  // Shares the given list with the caller, while null puts an empty list in its place.
  void SetReportList(ITaxDeclareReportInfoList* list) override;

  // Tests the state from GetSBZT_KTRX against the declaration's own list of states or, if that is
  // empty, the defaults for its sub-system.
  bool IsDeclared() override;
  // Looks at the plain state only, whatever separate state is set. This does not exclude
  // IsDeclared: in sub-system "67" a declaration in state "2" is both by default.
  bool IsAwaitingFeedback() override { return GetSBZT() == "2"; }
  // May return null: for an empty form code, without a group list, or after an error, which is
  // logged.
  ComPtr<IKTRXTaxInfo> GetTaxInfo() override;
  // Takes over every field and makes its own copies of the report forms, so the two declarations
  // can be edited apart afterwards.
  void Assign(ITaxDeclareInfoV2* source) override;

  // read(nsrsbh, sbssq, sbzldm) under one lock and without copies, for passes over
  // thousands of declarations. read must not call into the object.
  template <class F>
  void ReadKey(F&& read) {
    d_.With([&](const Data& d) {
      // The views point into the locked fields and are valid only until read returns; whatever is
      // needed later must be copied into a string.
      read(std::string_view(d.nsrsbh), std::string_view(d.sbssq), std::string_view(d.sbzldm));
    });
  }

 private:
  // Assign fills a new Data field by field, so a member added here must be copied there too.
  struct Data {
    std::string nsrsbh, sbssq, appcode, sbzldm, sbzlmc, sbzt, sbztmc, sbzt_ktrx, sbsj, fkjg, fksj, sbglwj, rptzt,
        rptztmc, ext, ndsbssq, sbgl, declared;
    double se = 0;
    bool sfysc = false;
    bool sfysclmbk = false;
    ComPtr<ITaxDeclareReportInfoList> reports;  // made on first request
  };
  // Takes a pointer to the member, so one function serves all three identifying fields. The value
  // is stored before the generation moves on, so whoever notices the new generation finds the new
  // value. The bump also happens when the value is the same as before.
  void SetKeyPart(std::string Data::*field, const std::string& value) {
    d_.Set(field, value);
    BumpInfoGeneration();
  }
  LockedData<Data> d_;
};

// The list of declarations, with searches, selections into other lists and a period of its own. It
// shares its items, so a selection and its source hold the same declarations. Single calls can be
// grouped between BeginUpdate and EndUpdate when other threads must not change the list in
// between.
class TTaxDeclareInfoList : public Implements<ComObject, ITaxDeclareInfoList> {
 public:
  int32_t Count() override { return items_.Count(); }
  ComPtr<ITaxDeclareInfoV2> Items(int32_t index) override { return items_.Get(index); }
  // Gives -1 for null. The key under which the item is filed comes from its number and period at
  // the time of the call.
  int32_t Add(ITaxDeclareInfoV2* item) override;
  void Insert(int32_t index, ITaxDeclareInfoV2* item) override;
  void Delete(int32_t index) override { items_.Delete(index); }
  int32_t Remove(ITaxDeclareInfoV2* item) override { return items_.Remove(item); }
  void Clear() override { items_.Clear(); }
  int32_t IndexOf(ITaxDeclareInfoV2* item) override { return items_.IndexOf(item); }
  ComPtr<ITaxDeclareInfoV2> NewDeclareInfo() override;
  ComPtr<ITaxDeclareInfoList> NewList() override;
  // The form code comes before the period here, but after it in Select. Both are strings, so the
  // compiler does not notice a swap; it just finds nothing.
  ComPtr<ITaxDeclareInfoV2> Find(const std::string& nsrsbh, const std::string& sbzldm,
                                 const std::string& sbssq) override;
  int32_t IndexOfDeclare(const std::string& nsrsbh, const std::string& sbzldm, const std::string& sbssq) override;
  // Like Find, but also checks the sub-system, unless that argument is empty.
  ComPtr<ITaxDeclareInfoV2> FindByApp(const std::string& nsrsbh, const std::string& appcode,
                                      const std::string& sbzldm, const std::string& sbssq) override;
  // Empty arguments match anything, so four empty ones select the whole list. Matches are appended
  // to out, which is not cleared first, and the result is their number, 0 if out is null or this
  // list.
  int32_t Select(const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzldm,
                 const std::string& appcode, ITaxDeclareInfoList* out) override;
  int32_t GetCompanyDeclareInfos(const std::string& nsrsbh, ITaxDeclareInfoList* out) override;
  int32_t GetDeclareInfos(const std::string& nsrsbh, const std::string& sbssq, ITaxDeclareInfoList* out) override;
  int32_t GetKindDeclareInfos(const std::string& sbzldm, ITaxDeclareInfoList* out) override;
  // Takes "number~period", where either side may be empty but not both.
  int32_t GetDeclareInfosByKey(const std::string& key, ITaxDeclareInfoList* out) override;
  std::string GetSbssq() override;
  // Stores the list's own period and bumps the generation; the periods of the items are left as
  // they are.
  void SetSbssq(const std::string& sbssq) override;
  // Keeps the list locked for the calling thread until its matching EndUpdate, so other threads
  // wait in the meantime. Keep the work in between short and reach EndUpdate on every path out.
  void BeginUpdate() override;
  // Does nothing when called from a thread that does not hold the update.
  void EndUpdate() override;

  // Calls visit(item) for each item in order, under the list's lock (visit must
  // not change the list): one lock for a pass over thousands of declarations.
  template <class Visit>
  void ForEachItem(Visit visit) {
    items_.ForEach(visit);
  }

 private:
  // Its mutex also serves BeginUpdate, which is how a single call and a whole update exclude each
  // other.
  TypedKeyedList<ITaxDeclareInfoV2> items_;
  // The thread holding the list through BeginUpdate, and how often it began (the
  // count changes only under the list's lock, by that thread).
  std::atomic<std::thread::id> update_owner_{};
  int update_depth_ = 0;
  // Guards only sbssq_ and is separate from the list's lock, so the period can be read while
  // another thread updates the items.
  std::mutex sbssq_mu_;
  std::string sbssq_;
};

// The state codes that count as declared for a sub-system when a declaration
// carries none of its own.
const char* DefaultDeclaredStates(const std::string& appCode);

}  // namespace ktrx

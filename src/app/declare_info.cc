/*
 * Implements declarations, their report forms and the lists that hold both. Objects keep their
 * fields behind a lock, and assigning one to another first reads the source into a local copy and
 * then replaces all fields in one step. The lists search by asking each item for its present
 * values, and the various selection calls all end in Select, where an empty argument means "any".
 * Changes to a declaration's number, period or form, a full assignment and a new list period also
 * bump the information generation, the signal for lists derived from this data. BeginUpdate and
 * EndUpdate let one thread hold a declaration list over several calls.
 */
#include "app/declare_info.h"
#include "util/strings.h"

#include <string_view>

#include "frame/log.h"
#include "ktrx/app_context.h"
#include "util/encoding.h"

namespace ktrx {

// The result is a comma-separated list for ListHas. It points to a string literal, so it stays
// valid and must not be freed. With state "2", sub-system "67" counts as declared and "56" does
// not.
const char* DefaultDeclaredStates(const std::string& appCode) {
  // Sub-system "67" reports a sent declaration ("2") as declared.
  if (appCode == "67") return "2,3,4,5,6";
  return "3,4,5,6";
}


// Report forms.

void TTaxDeclareReportInfo::Assign(ITaxDeclareReportInfoV3* s) {
  // A null source or the object itself leaves everything as it was.
  if (!s || s == static_cast<ITaxDeclareReportInfoV3*>(this)) return;
  Data d;
  d.nsrsbh = s->GetNSRSBH();
  d.sbssq = s->GetSBSSQ();
  d.appcode = s->GetAPPCODE();
  d.sbzldm = s->GetSBZLDM();
  d.code = s->GetCODE();
  d.name = s->GetNAME();
  d.report = s->GetReportData();
  d.rptzt = s->GetRPTZT();
  d.rptztmc = s->GetRPTZTMC();
  d.ext = s->GetExtParams();
  d.sfkb = s->GetSFKB();
  // The source was read before this lock is taken, so no call into another object happens while it
  // is held. Two forms assigned to each other on two threads therefore cannot block one another,
  // and readers see either the old fields or the new ones.
  d_.With([&](Data& data) { data = std::move(d); });
}

int32_t TTaxDeclareReportInfoList::IndexOfCode(const std::string& code) {
  // Compares the code each form has now, not the one it was added under, so a form whose code
  // changed later is found by its new code.
  return items_.IndexWhere([&](ITaxDeclareReportInfoV3* r) { return r->GetCODE() == code; });
}

int32_t TTaxDeclareReportInfoList::Add(ITaxDeclareReportInfoV3* item) {
  // Null is not stored; -1 tells the caller that nothing was added.
  if (!item) return -1;
  return items_.Add(item->GetCODE(), item);
}

void TTaxDeclareReportInfoList::Insert(int32_t index, ITaxDeclareReportInfoV3* item) {
  if (item) items_.Insert(index, item->GetCODE(), item);
}

ComPtr<ITaxDeclareReportInfoV3> TTaxDeclareReportInfoList::NewReportInfo() {
  return MakeComAs<ITaxDeclareReportInfoV3, TTaxDeclareReportInfo>();
}

ComPtr<ITaxDeclareReportInfoList> TTaxDeclareReportInfoList::NewList() {
  return MakeComAs<ITaxDeclareReportInfoList, TTaxDeclareReportInfoList>();
}

// Declarations.

TTaxDeclareInfo::TTaxDeclareInfo() = default;

// Most declarations never show their report forms: a list per declaration is made
// only when one is asked for, which keeps loading a period's declarations cheap.
ComPtr<ITaxDeclareReportInfoList> TTaxDeclareInfo::GetReportList() {
  // The check and the creation happen under one lock, so two threads asking for the first time get
  // the same list.
  return d_.With([](Data& d) {
    if (!d.reports) d.reports = MakeComAs<ITaxDeclareReportInfoList, TTaxDeclareReportInfoList>();
    return d.reports;
  });
}

std::string TTaxDeclareInfo::GetSBZT_KTRX() {
  // While no separate state is set, the plain one is returned, so a later SetSBZT also changes
  // this answer.
  return d_.With([](Data& d) { return d.sbzt_ktrx.empty() ? d.sbzt : d.sbzt_ktrx; });
}

std::string TTaxDeclareInfo::GetExtValue(const std::string& name) {
  if (name.empty()) return {};
  // Works on a copy, so the lock is not held during the search. For "a=1;b=2" and the name "b",
  // the first entry "a=1" is passed over, pos moves to 4, and "b=2" gives "2". A missing name and
  // an empty value both give "".
  std::string ext = GetExtParams();
  // Whole entries only: "sblx" must not match inside "xsblx=".
  size_t pos = 0;
  while (pos < ext.size()) {
    size_t end = ext.find(';', pos);
    std::string entry = ext.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    size_t eq = entry.find('=');
    // Only the first "=" separates name from value, so "b=x=y" gives "x=y" for "b". Entries
    // without "=" are skipped.
    if (eq != std::string::npos && entry.compare(0, eq, name) == 0 && eq == name.size()) return entry.substr(eq + 1);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return {};
}

void TTaxDeclareInfo::SetExtValue(const std::string& name, const std::string& value) {
  if (name.empty()) return;
  // The whole rebuild runs under one lock; with separate read and write steps, two threads setting
  // different names could lose one of the changes.
  d_.With([&](Data& d) {
    std::string out;
    bool replaced = false;
    size_t pos = 0;
    while (pos < d.ext.size()) {
      size_t end = d.ext.find(';', pos);
      std::string entry = d.ext.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      size_t eq = entry.find('=');
      // An entry without "=" has eq at npos, which does not equal the name's length, so it is kept
      // unchanged. If a name occurs twice, both entries receive the new value.
      if (eq == name.size() && entry.compare(0, eq, name) == 0) {
        entry = name + "=" + value;
        replaced = true;
      }
      // Empty entries are dropped and the order of the rest is kept: setting a to 9 in "a=1;;b=2"
      // gives "a=9;b=2", and setting c to 3 gives "a=1;b=2;c=3".
      if (!entry.empty()) out += (out.empty() ? "" : ";") + entry;
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    if (!replaced) out += (out.empty() ? "" : ";") + name + "=" + value;
    d.ext = out;
  });
}

void TTaxDeclareInfo::SetReportList(ITaxDeclareReportInfoList* list) {
  // The given list is held, not copied, so later changes to it show in this declaration. Null is
  // replaced by a new empty list.
  ComPtr<ITaxDeclareReportInfoList> keep(list);
  if (!keep) keep = MakeComAs<ITaxDeclareReportInfoList, TTaxDeclareReportInfoList>();
  d_.Set(&Data::reports, keep);
}

bool TTaxDeclareInfo::IsDeclared() {
  std::string code = GetSBZT_KTRX();
  std::string declared = GetDeclaredStates();
  // States carried by the declaration replace the defaults and do not add to them: for "67" with
  // state "2" the default says declared, but with its own list "5" the answer is false.
  if (!declared.empty()) return ListHas(declared, code);
  return ListHas(DefaultDeclaredStates(GetAPPCODE()), code);
}

ComPtr<IKTRXTaxInfo> TTaxDeclareInfo::GetTaxInfo() {
  std::string code = GetSBZLDM();
  if (code.empty()) return nullptr;
  // A failed lookup is logged and reported as null, the same answer as for an empty form code, so
  // callers must check the result.
  try {
    ComPtr<IKTRXTaxGroupList> groups = GetAppContext()->GetTaxGroupList();
    return groups ? groups->FindTaxInfo(code) : nullptr;
  } catch (const std::exception& e) {
    LogError(std::string("[TTaxDeclareInfo.GetTaxInfo]") + e.what());
    return nullptr;
  }
}

void TTaxDeclareInfo::Assign(ITaxDeclareInfoV2* s) {
  if (!s || s == static_cast<ITaxDeclareInfoV2*>(this)) return;
  Data d;
  d.nsrsbh = s->GetNSRSBH();
  d.sbssq = s->GetSBSSQ();
  d.appcode = s->GetAPPCODE();
  d.sbzldm = s->GetSBZLDM();
  d.sbzlmc = s->GetSBZLMC();
  d.sbzt = s->GetSBZT();
  d.sbztmc = s->GetSBZTMC();
  // The getter falls back to the plain state, so an equal value is stored as empty. If the source
  // shows "2" for both, the copy keeps following its own plain state and gives "3" after
  // SetSBZT("3").
  d.sbzt_ktrx = s->GetSBZT_KTRX() == d.sbzt ? std::string() : s->GetSBZT_KTRX();
  d.sbsj = s->GetSBSJ();
  d.se = s->GetSE();
  d.fkjg = s->GetFKJG();
  d.fksj = s->GetFKSJ();
  d.sbglwj = s->GetSBGLWJ();
  d.sfysc = s->GetSFYSC();
  d.rptzt = s->GetRPTZT();
  d.rptztmc = s->GetRPTZTMC();
  d.sfysclmbk = s->GetSFYSCLMBK();
  d.ext = s->GetExtParams();
  d.ndsbssq = s->GetNDSBSSQ();
  d.sbgl = s->GetSBGL();
  d.declared = s->GetDeclaredStates();
  // Each form is copied into a new object, so editing the copy's forms leaves those of the source
  // alone. The new list replaces the old one and is not merged into it.
  d.reports = MakeComAs<ITaxDeclareReportInfoList, TTaxDeclareReportInfoList>();
  if (ComPtr<ITaxDeclareReportInfoList> src = s->GetReportList()) {
    for (int32_t i = 0, n = src->Count(); i < n; ++i) {
      ComPtr<ITaxDeclareReportInfoV3> copy = d.reports->NewReportInfo();
      copy->Assign(src->Items(i).get());
      d.reports->Add(copy.get());
    }
  }
  d_.With([&](Data& data) { data = std::move(d); });
  // Bumped after the new fields are in place; done earlier, a derived list could rebuild itself
  // from the old ones and count as current.
  BumpInfoGeneration();
}

// The list.

int32_t TTaxDeclareInfoList::Add(ITaxDeclareInfoV2* item) {
  if (!item) return -1;
  // The key is built from the number and period as they are at this moment.
  return items_.Add(DeclarePeriodKey(item->GetNSRSBH(), item->GetSBSSQ()), item);
}

void TTaxDeclareInfoList::Insert(int32_t index, ITaxDeclareInfoV2* item) {
  if (item) items_.Insert(index, DeclarePeriodKey(item->GetNSRSBH(), item->GetSBSSQ()), item);
}

ComPtr<ITaxDeclareInfoV2> TTaxDeclareInfoList::NewDeclareInfo() {
  return MakeComAs<ITaxDeclareInfoV2, TTaxDeclareInfo>();
}

ComPtr<ITaxDeclareInfoList> TTaxDeclareInfoList::NewList() {
  return MakeComAs<ITaxDeclareInfoList, TTaxDeclareInfoList>();
}

namespace {

// Every non-empty argument must match: the taxpayer number without regard to
// case, the others exactly.
bool Matches(ITaxDeclareInfoV2* d, const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzldm,
             const std::string& appcode) {
  return (nsrsbh.empty() || EqualsIgnoreCase(d->GetNSRSBH(), nsrsbh)) && (sbssq.empty() || d->GetSBSSQ() == sbssq) &&
         (sbzldm.empty() || d->GetSBZLDM() == sbzldm) && (appcode.empty() || d->GetAPPCODE() == appcode);
}

}  // namespace

int32_t TTaxDeclareInfoList::IndexOfDeclare(const std::string& nsrsbh, const std::string& sbzldm,
                                            const std::string& sbssq) {
  return items_.IndexWhere([&](ITaxDeclareInfoV2* d) {
    // No argument is optional here: an empty one matches only an empty field, unlike in Matches.
    return EqualsIgnoreCase(d->GetNSRSBH(), nsrsbh) && d->GetSBZLDM() == sbzldm && d->GetSBSSQ() == sbssq;
  });
}

ComPtr<ITaxDeclareInfoV2> TTaxDeclareInfoList::Find(const std::string& nsrsbh, const std::string& sbzldm,
                                                    const std::string& sbssq) {
  // The lock covers both the search and the fetch; without it another thread could delete an item
  // in between and the index would point to a different declaration.
  std::lock_guard lock(items_.mutex());
  return items_.Get(IndexOfDeclare(nsrsbh, sbzldm, sbssq));
}

ComPtr<ITaxDeclareInfoV2> TTaxDeclareInfoList::FindByApp(const std::string& nsrsbh, const std::string& appcode,
                                                         const std::string& sbzldm, const std::string& sbssq) {
  return items_.FindWhere([&](ITaxDeclareInfoV2* d) {
    // Only the sub-system may be left empty; the other three must match.
    return EqualsIgnoreCase(d->GetNSRSBH(), nsrsbh) && d->GetSBZLDM() == sbzldm && d->GetSBSSQ() == sbssq &&
           (appcode.empty() || d->GetAPPCODE() == appcode);
  });
}

int32_t TTaxDeclareInfoList::Select(const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzldm,
                                    const std::string& appcode, ITaxDeclareInfoList* out) {
  // Selecting into the list itself is refused, since it would grow while it is being walked.
  if (!out || out == static_cast<ITaxDeclareInfoList*>(this)) return 0;
  int32_t added = 0;
  items_.ForEach([&](ITaxDeclareInfoV2* d) {
    if (Matches(d, nsrsbh, sbssq, sbzldm, appcode)) {
      // The target receives the same objects, not copies, and keeps whatever it already held. The
      // return value counts only the items passed on by this call.
      out->Add(d);
      ++added;
    }
  });
  return added;
}

int32_t TTaxDeclareInfoList::GetCompanyDeclareInfos(const std::string& nsrsbh, ITaxDeclareInfoList* out) {
  // Select takes an empty number as "any", so without this check a missing number would return
  // every company's declarations. The callers below guard their arguments for the same reason.
  if (nsrsbh.empty()) return 0;
  return Select(nsrsbh, {}, {}, {}, out);
}

int32_t TTaxDeclareInfoList::GetDeclareInfos(const std::string& nsrsbh, const std::string& sbssq,
                                             ITaxDeclareInfoList* out) {
  if (nsrsbh.empty() || sbssq.empty()) return 0;
  return Select(nsrsbh, sbssq, {}, {}, out);
}

int32_t TTaxDeclareInfoList::GetKindDeclareInfos(const std::string& sbzldm, ITaxDeclareInfoList* out) {
  if (sbzldm.empty()) return 0;
  return Select({}, {}, sbzldm, {}, out);
}

int32_t TTaxDeclareInfoList::GetDeclareInfosByKey(const std::string& key, ITaxDeclareInfoList* out) {
  // The key is number and period joined by "~": "A~B" selects both, "A" or "A~" every period of A,
  // and "~B" period B for every number.
  size_t tilde = key.find('~');
  std::string nsrsbh = key.substr(0, tilde);
  std::string sbssq = tilde == std::string::npos ? std::string() : key.substr(tilde + 1);
  // "~" alone (or an empty key) would select everything; a key names something.
  if (nsrsbh.empty() && sbssq.empty()) return 0;
  return Select(nsrsbh, sbssq, {}, {}, out);
}

std::string TTaxDeclareInfoList::GetSbssq() {
  // The period has its own mutex, so reading it does not wait for a thread that holds the list
  // through BeginUpdate.
  std::lock_guard lock(sbssq_mu_);
  return sbssq_;
}

void TTaxDeclareInfoList::SetSbssq(const std::string& sbssq) {
  {
    std::lock_guard lock(sbssq_mu_);
    sbssq_ = sbssq;
  }
  BumpInfoGeneration();
}

void TTaxDeclareInfoList::BeginUpdate() {
  // The lock is still held on return, so the same thread must call EndUpdate once for each
  // BeginUpdate. Calls may be nested, which needs a mutex that its holder can lock again. Depth
  // and owner are set only after the lock is taken.
  items_.mutex().lock();
  ++update_depth_;
  update_owner_ = std::this_thread::get_id();
}

void TTaxDeclareInfoList::EndUpdate() {
  // Only the holder ends an update: unlocking a lock this thread does not hold
  // would be undefined.
  if (update_owner_.load() != std::this_thread::get_id()) return;
  // After two begins the first end brings the depth to 1 and keeps the owner; the second brings it
  // to 0 and clears it. This comes before the unlock, because afterwards another thread may
  // already have entered its own id, which would then be wiped out.
  if (--update_depth_ == 0) update_owner_ = std::thread::id();
  items_.mutex().unlock();
}

}  // namespace ktrx

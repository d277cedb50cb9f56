#include "app/company_info.h"

#include "app/info_generation.h"

#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {

std::string TKTRXCompanyInfo::Get(Field f) {
  std::lock_guard lock(mu_);
  return fields_[f];
}

void TKTRXCompanyInfo::Set(Field f, const std::string& value) {
  {
    std::lock_guard lock(mu_);
    fields_[f] = value;
  }
  BumpInfoGeneration();
}

std::string TKTRXCompanyInfo::SignatoryOr(Field f) {
  std::lock_guard lock(mu_);
  return Texts(*this).Text(f);
}

std::string TKTRXCompanyInfo::GetValue(const std::string& name) {
  std::lock_guard lock(mu_);
  return NamedTextGet(extras_, name);
}

std::string TKTRXCompanyInfo::GetValueFromIndex(int32_t index) {
  std::lock_guard lock(mu_);
  if (index < 0 || index >= static_cast<int32_t>(extras_.size())) return {};
  return extras_[index].second;
}

int32_t TKTRXCompanyInfo::ValueCount() {
  std::lock_guard lock(mu_);
  return static_cast<int32_t>(extras_.size());
}

void TKTRXCompanyInfo::SetValue(const std::string& name, const std::string& value) {
  {
    std::lock_guard lock(mu_);
    NamedTextSet(extras_, name, value);
  }
  BumpInfoGeneration();
}

void TKTRXCompanyInfo::SetValueFromIndex(int32_t index, const std::string& value) {
  {
    std::lock_guard lock(mu_);
    if (index >= 0 && index < static_cast<int32_t>(extras_.size())) extras_[index].second = value;
  }
  BumpInfoGeneration();
}

TDateTime TKTRXCompanyInfo::GetExpireTime() {
  std::lock_guard lock(mu_);
  return expire_time_;
}
void TKTRXCompanyInfo::SetExpireTime(TDateTime value) {
  std::lock_guard lock(mu_);
  expire_time_ = value;
}
TDateTime TKTRXCompanyInfo::GetSecondTime() {
  std::lock_guard lock(mu_);
  return second_time_;
}
void TKTRXCompanyInfo::SetSecondTime(TDateTime value) {
  std::lock_guard lock(mu_);
  second_time_ = value;
}
bool TKTRXCompanyInfo::GetYXBZ() {
  std::lock_guard lock(mu_);
  return yxbz_;
}
void TKTRXCompanyInfo::SetYXBZ(bool value) {
  std::lock_guard lock(mu_);
  yxbz_ = value;
}

ComPtr<INamedValues> TKTRXCompanyInfo::Detail(DetailSlot& slot) {
  // A separate lock: the loader reads the company's own fields.
  std::lock_guard lock(detail_mu_);
  if (slot.record) return slot.record;
  ComPtr<INamedValues> record = NewHostNamedValues();
  slot.record = record;
  // A copy: the loader may replace the company's loaders while it runs.
  if (CompanyDetailLoadEvent load = slot.loader) load(this, record.get());
  return record;
}

ComPtr<INamedValues> TKTRXCompanyInfo::GetValueTable() {
  std::lock_guard lock(detail_mu_);
  if (!value_table_) value_table_ = NewHostNamedValues();
  return value_table_;
}

CompanyDetailLoadEvent TKTRXCompanyInfo::GetOnGetGSInfo() {
  std::lock_guard lock(detail_mu_);
  return gs_.loader;
}
CompanyDetailLoadEvent TKTRXCompanyInfo::GetOnGetDSInfo() {
  std::lock_guard lock(detail_mu_);
  return ds_.loader;
}
void TKTRXCompanyInfo::SetOnGetGSInfo(CompanyDetailLoadEvent event) {
  std::lock_guard lock(detail_mu_);
  gs_.loader = std::move(event);
  gs_.record = nullptr;
}
void TKTRXCompanyInfo::SetOnGetDSInfo(CompanyDetailLoadEvent event) {
  std::lock_guard lock(detail_mu_);
  ds_.loader = std::move(event);
  ds_.record = nullptr;
}

namespace {
// What Assign copies besides ExpireTime and the loaders.
constexpr TKTRXCompanyInfo::Field kAssignedFields[] = {
    TKTRXCompanyInfo::kBSY,    TKTRXCompanyInfo::kBSYBGDH,   TKTRXCompanyInfo::kBSYLXHM, TKTRXCompanyInfo::kCWFZR,
    TKTRXCompanyInfo::kCWFZRBGDH, TKTRXCompanyInfo::kCWFZRLXHM, TKTRXCompanyInfo::kEMAIL, TKTRXCompanyInfo::kFDDBRMC,
    TKTRXCompanyInfo::kHYDM,   TKTRXCompanyInfo::kHYMC,      TKTRXCompanyInfo::kJYDXZQHDM, TKTRXCompanyInfo::kQYCZHM,
    TKTRXCompanyInfo::kQYDHHM, TKTRXCompanyInfo::kQYDJXH,    TKTRXCompanyInfo::kQYID,    TKTRXCompanyInfo::kQYMC,
    TKTRXCompanyInfo::kQYSBH,  TKTRXCompanyInfo::kSWDJZH,    TKTRXCompanyInfo::kXZQHDM,  TKTRXCompanyInfo::kYYDZ,
    TKTRXCompanyInfo::kYZBM,   TKTRXCompanyInfo::kZCDZ,      TKTRXCompanyInfo::kLXR,     TKTRXCompanyInfo::kSJ,
    TKTRXCompanyInfo::kqyid};
}  // namespace

void TKTRXCompanyInfo::Assign(IInterface* source) {
  ComPtr<IKTRXCompanyInfo> src = QueryAs<IKTRXCompanyInfo>(source);
  if (!src || src.get() == static_cast<IKTRXCompanyInfo*>(this)) return;
  // Read the source first: it has its own locks.
  std::array<std::string, kFieldCount> copy;
  copy[kBSY] = src->GetBSY();
  copy[kBSYBGDH] = src->GetBSYBGDH();
  copy[kBSYLXHM] = src->GetBSYLXHM();
  copy[kCWFZR] = src->GetCWFZR();
  copy[kCWFZRBGDH] = src->GetCWFZRBGDH();
  copy[kCWFZRLXHM] = src->GetCWFZRLXHM();
  copy[kEMAIL] = src->GetEMAIL();
  copy[kFDDBRMC] = src->GetFDDBRMC();
  copy[kHYDM] = src->GetHYDM();
  copy[kHYMC] = src->GetHYMC();
  copy[kJYDXZQHDM] = src->GetJYDXZQHDM();
  copy[kQYCZHM] = src->GetQYCZHM();
  copy[kQYDHHM] = src->GetQYDHHM();
  copy[kQYDJXH] = src->GetQYDJXH();
  copy[kQYID] = src->GetQYID();
  copy[kQYMC] = src->GetQYMC();
  copy[kQYSBH] = src->GetQYSBH();
  copy[kSWDJZH] = src->GetSWDJZH();
  copy[kXZQHDM] = src->GetXZQHDM();
  copy[kYYDZ] = src->GetYYDZ();
  copy[kYZBM] = src->GetYZBM();
  copy[kZCDZ] = src->GetZCDZ();
  copy[kLXR] = src->GetLXR();
  copy[kSJ] = src->GetSJ();
  copy[kqyid] = src->Getqyid();
  TDateTime expire = src->GetExpireTime();
  CompanyDetailLoadEvent gs = src->GetOnGetGSInfo();
  CompanyDetailLoadEvent ds = src->GetOnGetDSInfo();
  {
    std::lock_guard lock(mu_);
    for (Field f : kAssignedFields) fields_[f] = copy[f];
    expire_time_ = expire;
  }
  BumpInfoGeneration();
  SetOnGetGSInfo(std::move(gs));
  SetOnGetDSInfo(std::move(ds));
}

// The list.

CompanyAddEvent TKTRXCompanyInfoList::GetOnAdd() {
  std::lock_guard lock(event_mu_);
  return on_add_;
}

void TKTRXCompanyInfoList::SetOnAdd(CompanyAddEvent event) {
  std::lock_guard lock(event_mu_);
  on_add_ = std::move(event);
}

int32_t TKTRXCompanyInfoList::IndexOfQYID(const std::string& v) {
  return items_.IndexWhere([&](IKTRXCompanyInfo* c) { return EqualsIgnoreCase(c->GetQYID(), v); });
}
int32_t TKTRXCompanyInfoList::IndexOfQYDJXH(const std::string& v) {
  return items_.IndexWhere([&](IKTRXCompanyInfo* c) { return EqualsIgnoreCase(c->GetQYDJXH(), v); });
}
int32_t TKTRXCompanyInfoList::IndexOfSWDJZH(const std::string& v) {
  return items_.IndexWhere([&](IKTRXCompanyInfo* c) { return EqualsIgnoreCase(c->GetSWDJZH(), v); });
}

void TKTRXCompanyInfoList::SetByQYID(const std::string& v, IKTRXCompanyInfo* item) {
  std::lock_guard lock(items_.mutex());
  SetAt(IndexOfQYID(v), item);
}
void TKTRXCompanyInfoList::SetByQYSBH(const std::string& v, IKTRXCompanyInfo* item) {
  std::lock_guard lock(items_.mutex());
  items_.raw()->SetByKey(v, item);
  BumpInfoGeneration();
}
void TKTRXCompanyInfoList::SetByQYDJXH(const std::string& v, IKTRXCompanyInfo* item) {
  std::lock_guard lock(items_.mutex());
  SetAt(IndexOfQYDJXH(v), item);
}
void TKTRXCompanyInfoList::SetBySWDJZH(const std::string& v, IKTRXCompanyInfo* item) {
  std::lock_guard lock(items_.mutex());
  SetAt(IndexOfSWDJZH(v), item);
}

ComPtr<IKTRXCompanyInfo> TKTRXCompanyInfoList::NewCompanyInfo() {
  return MakeComAs<IKTRXCompanyInfo, TKTRXCompanyInfo>();
}

ComPtr<IKTRXCompanyInfoList> TKTRXCompanyInfoList::NewList() {
  return MakeComAs<IKTRXCompanyInfoList, TKTRXCompanyInfoList>();
}

bool TKTRXCompanyInfoList::CallOnAdd(IKTRXCompanyInfo* item, int32_t& result) {
  CompanyAddEvent event = GetOnAdd();
  if (!event) return false;
  bool handled = false;
  result = event(this, item, handled);
  return handled;
}

int32_t TKTRXCompanyInfoList::Add(IKTRXCompanyInfo* item) {
  if (!item) return -1;
  int32_t result = -1;
  if (CallOnAdd(item, result)) return result;
  return items_.Add(item->GetQYSBH(), item);
}

void TKTRXCompanyInfoList::Insert(int32_t index, IKTRXCompanyInfo* item) {
  if (!item) return;
  int32_t ignored = -1;
  if (CallOnAdd(item, ignored)) return;
  items_.Insert(index, item->GetQYSBH(), item);
}

}  // namespace ktrx

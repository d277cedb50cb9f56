// TKTRXCompanyInfo and TKTRXCompanyInfoList.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "app/keyed_list.h"
#include "app/locked_data.h"
#include "frame/server_object.h"
#include "ktrx/company_info.h"

namespace ktrx {

class TKTRXCompanyInfo : public Implements<TServerObject, IKTRXCompanyInfo> {
 public:
  TKTRXCompanyInfo() = default;
  explicit TKTRXCompanyInfo(const std::string& params) : Implements(params) {}

  // The text properties, in the order of the getters.
  enum Field {
    kBSY, kBSYBGDH, kBSYLXHM, kCWFZR, kCWFZRBGDH, kCWFZRLXHM, kEMAIL, kFDDBRMC, kHYDM, kHYMC, kJYDXZQHDM,
    kQYCZHM, kQYDHHM, kQYDJXH, kQYID, kQYMC, kQYSBH, kSWDJZH, kXZQHDM, kYYDZ, kYZBM, kZCDZ,
    kLXR, kSMR, kSQR, kSJ, kqyid, kLastSyncTimeZHZX, kLastSyncTimeDZPT, kNSRTYPE, kAccount, kPassword,
    kFieldCount
  };

  std::string GetBSY() override { return Get(kBSY); }
  std::string GetBSYBGDH() override { return Get(kBSYBGDH); }
  std::string GetBSYLXHM() override { return Get(kBSYLXHM); }
  std::string GetCWFZR() override { return Get(kCWFZR); }
  std::string GetCWFZRBGDH() override { return Get(kCWFZRBGDH); }
  std::string GetCWFZRLXHM() override { return Get(kCWFZRLXHM); }
  std::string GetEMAIL() override { return Get(kEMAIL); }
  std::string GetFDDBRMC() override { return Get(kFDDBRMC); }
  std::string GetHYDM() override { return Get(kHYDM); }
  std::string GetHYMC() override { return Get(kHYMC); }
  std::string GetJYDXZQHDM() override { return Get(kJYDXZQHDM); }
  std::string GetQYCZHM() override { return Get(kQYCZHM); }
  std::string GetQYDHHM() override { return Get(kQYDHHM); }
  std::string GetQYDJXH() override { return Get(kQYDJXH); }
  std::string GetQYID() override { return Get(kQYID); }
  std::string GetQYMC() override { return Get(kQYMC); }
  std::string GetQYSBH() override { return Get(kQYSBH); }
  std::string GetValue(const std::string& name) override;
  std::string GetValueFromIndex(int32_t index) override;
  int32_t ValueCount() override;
  std::string GetSWDJZH() override { return Get(kSWDJZH); }
  std::string GetXZQHDM() override { return Get(kXZQHDM); }
  std::string GetYYDZ() override { return Get(kYYDZ); }
  std::string GetYZBM() override { return Get(kYZBM); }
  std::string GetZCDZ() override { return Get(kZCDZ); }
  std::string GetLXR() override { return Get(kLXR); }
  std::string GetSMR() override { return SignatoryOr(kSMR); }
  std::string GetSQR() override { return SignatoryOr(kSQR); }
  std::string GetSJ() override { return Get(kSJ); }
  TDateTime GetExpireTime() override;
  std::string GSInfo(const std::string& name) override { return Detail(gs_)->GetValue(name); }
  std::string DSInfo(const std::string& name) override { return Detail(ds_)->GetValue(name); }
  ComPtr<INamedValues> GetValueTable() override;
  CompanyDetailLoadEvent GetOnGetGSInfo() override;
  CompanyDetailLoadEvent GetOnGetDSInfo() override;
  std::string Getqyid() override { return Get(kqyid); }
  std::string GetLastSyncTimeZHZX() override { return Get(kLastSyncTimeZHZX); }
  std::string GetLastSyncTimeDZPT() override { return Get(kLastSyncTimeDZPT); }
  bool GetYXBZ() override;
  TDateTime GetSecondTime() override;
  std::string GetNSRTYPE() override { return Get(kNSRTYPE); }
  std::string GetAccount() override { return Get(kAccount); }
  std::string GetPassword() override { return Get(kPassword); }

  void SetBSY(const std::string& v) override { Set(kBSY, v); }
  void SetBSYBGDH(const std::string& v) override { Set(kBSYBGDH, v); }
  void SetBSYLXHM(const std::string& v) override { Set(kBSYLXHM, v); }
  void SetCWFZR(const std::string& v) override { Set(kCWFZR, v); }
  void SetCWFZRBGDH(const std::string& v) override { Set(kCWFZRBGDH, v); }
  void SetCWFZRLXHM(const std::string& v) override { Set(kCWFZRLXHM, v); }
  void SetEMAIL(const std::string& v) override { Set(kEMAIL, v); }
  void SetFDDBRMC(const std::string& v) override { Set(kFDDBRMC, v); }
  void SetHYDM(const std::string& v) override { Set(kHYDM, v); }
  void SetHYMC(const std::string& v) override { Set(kHYMC, v); }
  void SetJYDXZQHDM(const std::string& v) override { Set(kJYDXZQHDM, v); }
  void SetQYCZHM(const std::string& v) override { Set(kQYCZHM, v); }
  void SetQYDHHM(const std::string& v) override { Set(kQYDHHM, v); }
  void SetQYDJXH(const std::string& v) override { Set(kQYDJXH, v); }
  void SetQYID(const std::string& v) override { Set(kQYID, v); }
  void SetQYMC(const std::string& v) override { Set(kQYMC, v); }
  void SetQYSBH(const std::string& v) override { Set(kQYSBH, v); }
  void SetSWDJZH(const std::string& v) override { Set(kSWDJZH, v); }
  void SetXZQHDM(const std::string& v) override { Set(kXZQHDM, v); }
  void SetYYDZ(const std::string& v) override { Set(kYYDZ, v); }
  void SetYZBM(const std::string& v) override { Set(kYZBM, v); }
  void SetZCDZ(const std::string& v) override { Set(kZCDZ, v); }
  void SetLXR(const std::string& v) override { Set(kLXR, v); }
  void SetSMR(const std::string& v) override { Set(kSMR, v); }
  void SetSQR(const std::string& v) override { Set(kSQR, v); }
  void SetSJ(const std::string& v) override { Set(kSJ, v); }
  void SetGSInfo(const std::string& name, const std::string& value) override { Detail(gs_)->SetValue(name, value); }
  void SetDSInfo(const std::string& name, const std::string& value) override { Detail(ds_)->SetValue(name, value); }
  void SetValue(const std::string& name, const std::string& value) override;
  void SetValueFromIndex(int32_t index, const std::string& value) override;
  void SetExpireTime(TDateTime value) override;
  void SetOnGetGSInfo(CompanyDetailLoadEvent event) override;
  void SetOnGetDSInfo(CompanyDetailLoadEvent event) override;
  void Setqyid(const std::string& v) override { Set(kqyid, v); }
  void SetLastSyncTimeZHZX(const std::string& v) override { Set(kLastSyncTimeZHZX, v); }
  void SetLastSyncTimeDZPT(const std::string& v) override { Set(kLastSyncTimeDZPT, v); }
  void SetYXBZ(bool value) override;
  void SetSecondTime(TDateTime value) override;
  void SetNSRTYPE(const std::string& v) override { Set(kNSRTYPE, v); }
  void SetAccount(const std::string& v) override { Set(kAccount, v); }
  void SetPassword(const std::string& v) override { Set(kPassword, v); }

  void Assign(IInterface* source) override;

  // The getters' answers read under one lock, for lists of thousands of companies:
  // read(texts) where texts.Text(field) is what the field's getter answers and
  // texts.Value(name) what GetValue answers. read must not call into the object.
  class Texts {
   public:
    explicit Texts(const TKTRXCompanyInfo& c) : c_(c) {}
    const std::string& Text(Field f) const {
      if ((f == kSMR || f == kSQR) && c_.fields_[f].empty()) return c_.fields_[kFDDBRMC];
      return c_.fields_[f];
    }
    std::string Value(const std::string& name) const { return NamedTextGet(c_.extras_, name); }
    // The named values GetValue looks in, in their order (names compare without case).
    const NamedTexts& Values() const { return c_.extras_; }

   private:
    const TKTRXCompanyInfo& c_;
  };
  template <class F>
  void ReadTexts(F&& read) {
    std::lock_guard lock(mu_);
    read(Texts(*this));
  }

 private:
  // A detail record and the loader that fills it on first use.
  struct DetailSlot {
    ComPtr<INamedValues> record;
    CompanyDetailLoadEvent loader;
  };

  std::string Get(Field f);
  void Set(Field f, const std::string& value);
  std::string SignatoryOr(Field f);
  // The record of a slot, created (and loaded) on first use. The caller holds a
  // reference: a loader change may drop the slot's record meanwhile.
  ComPtr<INamedValues> Detail(DetailSlot& slot);

  std::mutex mu_;
  std::recursive_mutex detail_mu_;
  std::array<std::string, kFieldCount> fields_;
  NamedTexts extras_;
  TDateTime expire_time_ = 0;
  TDateTime second_time_ = 0;
  bool yxbz_ = true;
  DetailSlot gs_;
  DetailSlot ds_;
  ComPtr<INamedValues> value_table_;
};

class TKTRXCompanyInfoList : public Implements<ComObject, IKTRXCompanyInfoList> {
 public:
  int32_t Count() override { return items_.Count(); }
  ComPtr<IKTRXCompanyInfo> Items(int32_t index) override { return items_.Get(index); }
  ComPtr<IKTRXCompanyInfo> GetByQYID(const std::string& v) override { return items_.Get(IndexOfQYID(v)); }
  ComPtr<IKTRXCompanyInfo> GetByQYSBH(const std::string& v) override { return items_.GetByKey(v); }
  ComPtr<IKTRXCompanyInfo> GetByQYDJXH(const std::string& v) override { return items_.Get(IndexOfQYDJXH(v)); }
  ComPtr<IKTRXCompanyInfo> GetBySWDJZH(const std::string& v) override { return items_.Get(IndexOfSWDJZH(v)); }
  CompanyAddEvent GetOnAdd() override;
  void SetItem(int32_t index, IKTRXCompanyInfo* item) override { items_.Set(index, item); }
  void SetByQYID(const std::string& v, IKTRXCompanyInfo* item) override;
  void SetByQYSBH(const std::string& v, IKTRXCompanyInfo* item) override;
  void SetByQYDJXH(const std::string& v, IKTRXCompanyInfo* item) override;
  void SetBySWDJZH(const std::string& v, IKTRXCompanyInfo* item) override;
  void SetOnAdd(CompanyAddEvent event) override;
  ComPtr<IKTRXCompanyInfo> NewCompanyInfo() override;
  ComPtr<IKTRXCompanyInfoList> NewList() override;
  ComPtr<IKTRXCompanyInfo> First() override { return items_.First(); }
  int32_t IndexOf(IKTRXCompanyInfo* item) override { return items_.IndexOf(item); }
  int32_t IndexOfQYID(const std::string& v) override;
  int32_t IndexOfQYSBH(const std::string& v) override { return items_.IndexOfKey(v); }
  int32_t IndexOfQYDJXH(const std::string& v) override;
  int32_t IndexOfSWDJZH(const std::string& v) override;
  void Insert(int32_t index, IKTRXCompanyInfo* item) override;
  ComPtr<IKTRXCompanyInfo> Last() override { return items_.Last(); }
  int32_t Remove(IKTRXCompanyInfo* item) override { return items_.Remove(item); }
  void Clear() override { items_.Clear(); }
  void Delete(int32_t index) override { items_.Delete(index); }
  int32_t Add(IKTRXCompanyInfo* item) override;

 private:
  // Calls OnAdd; true when it handled the item (its answer in result).
  bool CallOnAdd(IKTRXCompanyInfo* item, int32_t& result);
  void SetAt(int32_t index, IKTRXCompanyInfo* item) { items_.Set(index, item); }

  TypedKeyedList<IKTRXCompanyInfo> items_;
  std::mutex event_mu_;
  CompanyAddEvent on_add_;
};

}  // namespace ktrx

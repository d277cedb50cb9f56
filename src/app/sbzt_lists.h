// The declaration-state map and the lists of declaration-state records.
#pragma once

#include <string>

#include "app/keyed_list.h"
#include "app/locked_data.h"
#include "frame/server_object.h"
#include "ktrx/sbzt.h"

namespace ktrx {

class TKTRXSBZTMapInfo : public Implements<TServerObject, IKTRXSBZTMapInfo> {
 public:
  TKTRXSBZTMapInfo() = default;
  explicit TKTRXSBZTMapInfo(const std::string& params) : Implements(params) {}
  std::string GetAppCode() override { return d_.Get(&D::appCode); }
  std::string GetCode() override { return d_.Get(&D::code); }
  std::string GetDisplay() override { return d_.Get(&D::display); }
  std::string GetToCode() override { return d_.Get(&D::toCode); }
  std::string GetToDisplay() override { return d_.Get(&D::toDisplay); }
  void SetAppCode(const std::string& v) override { d_.Set(&D::appCode, v); }
  void SetCode(const std::string& v) override { d_.Set(&D::code, v); }
  void SetDisplay(const std::string& v) override { d_.Set(&D::display, v); }
  void SetToCode(const std::string& v) override { d_.Set(&D::toCode, v); }
  void SetToDisplay(const std::string& v) override { d_.Set(&D::toDisplay, v); }

 private:
  struct D {
    std::string appCode, code, display, toCode, toDisplay;
  };
  LockedData<D> d_;
};

class TKTRXSBZTMapInfoList : public Implements<ComObject, IKTRXSBZTMapInfoList> {
 public:
  int32_t Count() override { return items_.Count(); }
  ComPtr<IKTRXSBZTMapInfo> Items(int32_t index) override { return items_.Get(index); }
  ComPtr<IKTRXSBZTMapInfo> Find(const std::string& appCode, const std::string& code) override;
  int32_t IndexOf(const std::string& appCode, const std::string& code) override;
  int32_t IndexOfKey(const std::string& key) override { return items_.IndexOfKey(key); }
  void SetItem(const std::string& appCode, const std::string& code, IKTRXSBZTMapInfo* item) override;
  int32_t Add(IKTRXSBZTMapInfo* item) override;
  ComPtr<IKTRXSBZTMapInfo> NewItem() override { return MakeComAs<IKTRXSBZTMapInfo, TKTRXSBZTMapInfo>(); }
  void Delete(int32_t index) override { items_.Delete(index); }
  void Clear() override { items_.Clear(); }

 private:
  TypedKeyedList<IKTRXSBZTMapInfo> items_;
};

// The key of a map entry: application code, "_" and state code.
inline std::string SBZTMapKey(const std::string& appCode, const std::string& code) { return appCode + "_" + code; }

// Reads "SBZTMaps.xml" (root SBZTMaps, SBZTMap elements with appcode, SBZT
// elements with code, display, toCode, toDisplay) and adds every entry to list.
// False with the reason in error when the file is missing or malformed (the list
// then keeps what it had).
bool LoadSBZTMaps(const std::string& file, IKTRXSBZTMapInfoList* list, std::string& error);

class TSBZTStateInfo : public Implements<ComObject, ISBZTStateInfo> {
 public:
  std::string GetNsrsbh() override { return d_.Get(&D::nsrsbh); }
  std::string GetSbssq() override { return d_.Get(&D::sbssq); }
  std::string GetSbzldm() override { return d_.Get(&D::sbzldm); }
  std::string GetSbzt() override { return d_.Get(&D::sbzt); }
  std::string GetSbztmc() override { return d_.Get(&D::sbztmc); }
  void SetNsrsbh(const std::string& v) override { d_.Set(&D::nsrsbh, v); }
  void SetSbssq(const std::string& v) override { d_.Set(&D::sbssq, v); }
  void SetSbzldm(const std::string& v) override { d_.Set(&D::sbzldm, v); }
  void SetSbzt(const std::string& v) override { d_.Set(&D::sbzt, v); }
  void SetSbztmc(const std::string& v) override { d_.Set(&D::sbztmc, v); }

 private:
  struct D {
    std::string nsrsbh, sbssq, sbzldm, sbzt, sbztmc;
  };
  LockedData<D> d_;
};

class TSBZTStateInfoList : public Implements<ComObject, ISBZTStateInfoList> {
 public:
  int32_t Count() override { return items_.Count(); }
  ComPtr<ISBZTStateInfo> Items(int32_t index) override { return items_.Get(index); }
  ComPtr<ISBZTStateInfo> NewItem(const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzldm,
                                 const std::string& sbzt, const std::string& sbztmc) override;
  int32_t Add(ISBZTStateInfo* item) override { return item ? items_.Add(item->GetNsrsbh(), item) : -1; }
  int32_t IndexOf(const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzldm) override;
  void Delete(int32_t index) override { items_.Delete(index); }
  void Clear() override { items_.Clear(); }

 private:
  TypedKeyedList<ISBZTStateInfo> items_;
};

// The process-wide lists, created on first use: the declaration-state changes
// reported by the sub-systems, and the state problem records (QY_SBZTWT).
ComPtr<ISBZTStateInfoList> GetSBZTChangeInfoList();
ComPtr<ISBZTStateInfoList> GetSbztwtInfoList();

}  // namespace ktrx

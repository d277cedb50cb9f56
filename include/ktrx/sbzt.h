// Declaration states: the map from each sub-system's state codes to the agency's
// ("SBZTMaps.xml"), the change flag per company ("SBZTCookie.ini"), the
// process-wide list of state changes and the list of state problem records
// (QY_SBZTWT).
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"
#include "ktrx/server_object.h"

namespace ktrx {

// One entry of the map.
struct IKTRXSBZTMapInfo : IServerObject {
  using Parent = IServerObject;
  static constexpr Guid kIID = Guid::Parse("{D2DBDED0-A01D-46DE-A955-9981374452DF}");

  virtual std::string GetAppCode() = 0;
  virtual std::string GetCode() = 0;
  virtual std::string GetDisplay() = 0;
  virtual std::string GetToCode() = 0;
  virtual std::string GetToDisplay() = 0;
  virtual void SetAppCode(const std::string& value) = 0;
  virtual void SetCode(const std::string& value) = 0;
  virtual void SetDisplay(const std::string& value) = 0;
  virtual void SetToCode(const std::string& value) = 0;
  virtual void SetToDisplay(const std::string& value) = 0;

 protected:
  ~IKTRXSBZTMapInfo() = default;
};

// The map, keyed by application code + "_" + state code.
struct IKTRXSBZTMapInfoList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{F8367F75-843C-4AEE-8C39-4C30C5106DE7}");

  virtual int32_t Count() = 0;
  virtual ComPtr<IKTRXSBZTMapInfo> Items(int32_t index) = 0;
  // By (application code, state code) through the key; nil when absent.
  virtual ComPtr<IKTRXSBZTMapInfo> Find(const std::string& appCode, const std::string& code) = 0;
  // Scans from the first entry, exact comparison; -1 when absent.
  virtual int32_t IndexOf(const std::string& appCode, const std::string& code) = 0;
  virtual int32_t IndexOfKey(const std::string& key) = 0;
  // Replaces the entry of the pair; nothing when the pair is absent.
  virtual void SetItem(const std::string& appCode, const std::string& code, IKTRXSBZTMapInfo* item) = 0;
  // Adds under the entry's key; answers the index.
  virtual int32_t Add(IKTRXSBZTMapInfo* item) = 0;
  virtual ComPtr<IKTRXSBZTMapInfo> NewItem() = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;

 protected:
  ~IKTRXSBZTMapInfoList() = default;
};

// The change flag service "KTRXSBZTCookie.svr". A company never seen counts as
// changed. Without a file: "not changed", writes ignored.
struct IKTRXSBZTCookie : IServerObject {
  using Parent = IServerObject;
  static constexpr Guid kIID = Guid::Parse("{2F7C43A6-AEAD-4842-84A1-875474771459}");

  virtual std::string GetFileName() = 0;
  virtual bool IsSBZTChanged(const std::string& company) = 0;
  virtual void SetFileName(const std::string& name) = 0;
  virtual void SetSBZTChanged(const std::string& company, bool changed) = 0;

 protected:
  ~IKTRXSBZTCookie() = default;
};

// One declaration-state record: a change reported by a sub-system, or a state
// problem record of QY_SBZTWT.
struct ISBZTStateInfo : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{3CAFA68D-D73B-459F-A3DB-AFBE8B5AB673}");

  virtual std::string GetNsrsbh() = 0;
  virtual std::string GetSbssq() = 0;
  virtual std::string GetSbzldm() = 0;
  virtual std::string GetSbzt() = 0;
  virtual std::string GetSbztmc() = 0;
  virtual void SetNsrsbh(const std::string& value) = 0;
  virtual void SetSbssq(const std::string& value) = 0;
  virtual void SetSbzldm(const std::string& value) = 0;
  virtual void SetSbzt(const std::string& value) = 0;
  virtual void SetSbztmc(const std::string& value) = 0;

 protected:
  ~ISBZTStateInfo() = default;
};

struct ISBZTStateInfoList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{5C551C34-DE75-478D-B1F1-38DA2FE34A17}");

  virtual int32_t Count() = 0;
  virtual ComPtr<ISBZTStateInfo> Items(int32_t index) = 0;
  // A new record (not added).
  virtual ComPtr<ISBZTStateInfo> NewItem(const std::string& nsrsbh, const std::string& sbssq,
                                         const std::string& sbzldm, const std::string& sbzt,
                                         const std::string& sbztmc) = 0;
  virtual int32_t Add(ISBZTStateInfo* item) = 0;
  // Index of (taxpayer number without regard to case, period, kind); -1 when absent.
  virtual int32_t IndexOf(const std::string& nsrsbh, const std::string& sbssq, const std::string& sbzldm) = 0;
  virtual void Delete(int32_t index) = 0;
  virtual void Clear() = 0;

 protected:
  ~ISBZTStateInfoList() = default;
};

}  // namespace ktrx

// Stand-ins for the domain model's information objects that the data managers
// fill and read, until the application subsystem's interfaces are merged: a record
// of named texts and a list of records. Only info_adapters.cc touches them; the
// managers work on rows (row.h).
#pragma once

#include <string>

#include "ktrx/com.h"

namespace ktrx {

struct IInfoRecordList;

struct IInfoRecord : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{6B0E3C52-9A1D-4F27-8E64-0C5D7A2B913F}");
  virtual std::string GetValue(const std::string& name) = 0;
  virtual void SetValue(const std::string& name, const std::string& value) = 0;
  // Records below this one (a tax group's items); nil when it has none.
  virtual ComPtr<IInfoRecordList> Children() = 0;

 protected:
  ~IInfoRecord() = default;
};

struct IInfoRecordList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{D47A1E90-3C5B-4B62-A8F1-7E29B0C6D534}");
  virtual int32_t Count() = 0;
  virtual ComPtr<IInfoRecord> Record(int32_t index) = 0;
  // A new record of the list's kind, not yet added.
  virtual ComPtr<IInfoRecord> NewRecord() = 0;
  virtual int32_t AddRecord(IInfoRecord* record) = 0;
  virtual void RemoveRecord(int32_t index) = 0;
  virtual void Clear() = 0;

 protected:
  ~IInfoRecordList() = default;
};

#define KTRX_INFO_STANDIN(Name, Base, Iid)           \
  struct Name : Base {                               \
    using Parent = Base;                             \
    static constexpr Guid kIID = Guid::Parse(Iid);   \
                                                     \
   protected:                                        \
    ~Name() = default;                               \
  };

KTRX_INFO_STANDIN(ITaxDeclareInfoV2, IInfoRecord, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E101}")
KTRX_INFO_STANDIN(ITaxDeclareInfoList, IInfoRecordList, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E102}")
KTRX_INFO_STANDIN(ITaxDeclareReportInfoV3, IInfoRecord, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E103}")
KTRX_INFO_STANDIN(ITaxDeclareReportInfoList, IInfoRecordList, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E104}")
KTRX_INFO_STANDIN(ITaxBackupInfo, IInfoRecord, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E105}")
KTRX_INFO_STANDIN(ITaxBackupInfoList, IInfoRecordList, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E106}")
KTRX_INFO_STANDIN(ITaxClientInfo, IInfoRecord, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E107}")
KTRX_INFO_STANDIN(ITaxClientInfoList, IInfoRecordList, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E108}")
KTRX_INFO_STANDIN(ITaxCBSQKInfo, IInfoRecord, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E109}")
KTRX_INFO_STANDIN(ITaxCBSQKInfoList, IInfoRecordList, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E10A}")
KTRX_INFO_STANDIN(IKTRXCompanyInfo, IInfoRecord, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E10B}")
KTRX_INFO_STANDIN(IKTRXCompanyInfoList, IInfoRecordList, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E10C}")
KTRX_INFO_STANDIN(ITaxBurdenInfo, IInfoRecord, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E10D}")
KTRX_INFO_STANDIN(ITaxBurdenInfoList, IInfoRecordList, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E10E}")
KTRX_INFO_STANDIN(IKTRXTaxGroupList, IInfoRecordList, "{0F1E2D3C-4B5A-4968-8776-A5B4C3D2E10F}")

#undef KTRX_INFO_STANDIN

}  // namespace ktrx

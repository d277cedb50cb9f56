// The download support objects of a sub-system's tax agency module: what the
// module's background downloads ask a sub-system's server for (by the text form
// of the identifier, through ITaxAgencyServer::Support) to fetch a company's
// approved (assessed) items and the tax-copy and clear-card states from the tax
// bureau. Results are 0 on success; a failure's reason is in the error object.
#pragma once

#include <cstdint>

#include "ktrx/com.h"

namespace ktrx {

struct IKTEContext;
struct IErrorInfo;
struct ITaxApprovedInfo;
struct ITaxCBSQKInfoList;

// The approved items of one company and period.
struct IKTRXApprovedInfoDownload : IInterface {
  using Parent = IInterface;
  static constexpr const char* kIIDText = "{6B0C2F57-3E1A-4C8B-9D52-8F1E7A3C40D9}";
  static constexpr Guid kIID = Guid::Parse(kIIDText);

  // The context holds the company, the period and its database connections; its
  // approved-information file name names the file to write the approved-items XML
  // to. On success the item's saved flag is set.
  virtual int32_t Download(IKTEContext* context, ITaxApprovedInfo* item, IErrorInfo* error) = 0;

 protected:
  ~IKTRXApprovedInfoDownload() = default;
};

// The tax-copy and clear-card states of the companies of a list for the
// context's period: fills each item's states (which marks it modified).
struct IKTRXCBSQKDownload : IInterface {
  using Parent = IInterface;
  static constexpr const char* kIIDText = "{C4E8A1D3-77B2-4F0E-A6C9-2D5B8E1F9A64}";
  static constexpr Guid kIID = Guid::Parse(kIIDText);

  virtual int32_t Download(IKTEContext* context, ITaxCBSQKInfoList* list, IErrorInfo* error) = 0;

 protected:
  ~IKTRXCBSQKDownload() = default;
};

}  // namespace ktrx

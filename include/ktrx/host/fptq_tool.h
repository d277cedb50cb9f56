// The invoice download tool beside the module ("AppModules/KTRX/DirarEdovada/
// libktFptqTool.so"): it fetches a company's input invoices of a month from the
// invoice service into the business database (table FP_JXFP) and writes the stored
// invoices of a company and month to a data file for the declaration.
#pragma once

#include <string>

namespace ktrx {

// Fetches the invoices of nsrsbh for month fpny ("yyyyMM") and stores them under
// owner (nsrsbh when owner is empty: owner is the company's present number when
// nsrsbh is the number it had before a certificate change). folder and appCode name
// the declaration sub-application the invoices are for. True with reply the JSON
// text {"errorcode","error","fpcount"} ("0000" is success); false when the tool
// could not do its work, reply then {"errorcode","error"} with the reason.
using FptqDownLoadQyInvoiceFn = bool (*)(const std::string& nsrsbh, const std::string& owner,
                                         const std::string& fpny, const std::string& folder,
                                         const std::string& appCode, std::string& reply);
// Writes the stored invoices of nsrsbh and month fpny to file (XML, UTF-8; the
// file is replaced). True on success; false with the reason in message.
using FptqGetInvoiceForSBXTFn = bool (*)(const std::string& nsrsbh, const std::string& fpny,
                                         const std::string& file, const std::string& appCode,
                                         std::string& message);

inline constexpr const char* kFptqToolFolder = "AppModules/KTRX/DirarEdovada/";
inline constexpr const char* kFptqToolLibraryName = "libktFptqTool.so";
inline constexpr const char* kFptqDownLoadEntry = "DownLoadQyInvoice";
inline constexpr const char* kFptqExportEntry = "GetInvoiceForSBXT";

}  // namespace ktrx

// A company's records from the online company-information service: the host's
// fixed company and registration records built from the service's members
// ("sQYID", "sNSRSBH", ...), handed to the host's company manager, and the
// module's company object and qy_xxb row refreshed from the host afterwards.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "ktrx/company_info.h"
#include "ktrx/host/plat_company_manager.h"

namespace ktrx {

// A JSON object given as itself or as a JSON text of one; an empty object for
// anything else.
nlohmann::ordered_json JsonObjectOf(const nlohmann::ordered_json& value);

// The records from the service's members, each text cut to its GBK byte limit at
// the last whole character. info is a JSON object or a JSON text of one.
TPlatCompanyBaseInfo FillBasicInfoRecord(const nlohmann::ordered_json& info);
TPlatCompanyGSInfo FillTaxInfoRecord(const nlohmann::ordered_json& info);

// Hands the records that are given (objects with members) to the host and commits
// them for nsrsbh; throws std::runtime_error with the host's reason.
void WriteCompanyRecordsToHost(const std::string& nsrsbh, const nlohmann::ordered_json& baseinfo,
                               const nlohmann::ordered_json& gsinfo);

// Reads the company's record from the host into its object of the context's
// company list (a new object, added to the list, when it has none yet): the name
// trimmed, "未知企业" when empty; then saves its qy_xxb row. Throws
// std::runtime_error with the reason; the list is changed only after the save.
ComPtr<IKTRXCompanyInfo> RefreshCompanyFromPlatform(const std::string& nsrsbh);

// Has the host download the company's basic information. With refresh, the
// company's object and row are refreshed from the host afterwards. False with msg
// (the host's ResultMsgStr) on failure.
bool DownloadCompanyBaseInfo(const std::string& nsrsbh, bool refresh, std::string& msg);

// Refreshes the company from the online company-information lookup (the reply's
// data: a JSON array with exactly one company, each an object with "baseinfo"
// and "gsinfo", or the basic members themselves): records written to the host,
// then the object and row refreshed. False with msg on failure.
bool UpdateCompanyFromOnline(const std::string& nsrsbh, std::string& msg);

}  // namespace ktrx

// The company manager's changes to the company store: passwords (enciphered under
// the host's own key), renaming, registering and adding companies, the staged
// company and registration records, and the basic information fetched from the
// online company-information service (host.ini [OnlineCompanyInfo] Url).
//
// Settings of host.ini that make the platform refuse, for tests and demos:
//   [RegisterCompany] <nsrsbh> = the reason the registration is refused
//   [AddCompany] <nsrsbh> = the result code AddCompanyWithPassword answers (-1..-6)
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "host/company/company_store.h"

namespace ktrx::host {

// The host's key of stored company passwords: made from the random source at
// first use, kept in "PlatData/CompanyKey" (0600) under the root.
std::string CompanySecretKey();
std::string SealCompanyPassword(const std::string& password);
// False when the stored text does not open under the key.
bool OpenCompanyPassword(const std::string& sealed, std::string& password);

// 0 with the password (empty when none), -1 for an unknown company.
int32_t ReadCompanyPassword(CompanyStore& store, const std::string& nsrsbh, std::string& password);
int32_t StoreCompanyPassword(CompanyStore& store, const std::string& nsrsbh, const std::string& password);

// Whether agencyA or agencyB names the store's agency.
bool IsOwnAgency(CompanyStore& store, const std::string& agencyA, const std::string& agencyB);

int32_t ModifyStoredCompany(CompanyStore& store, const std::string& qyid, const std::string& agencyA,
                            const std::string& agencyB, const std::string& nsrsbh, const std::string& qymc,
                            const std::string& password, std::string& swjgdm);
int32_t CheckRegistration(CompanyStore& store, const std::string& nsrsbh, const std::string& params,
                          std::string& result);
// Adds the company in one transaction, marked pending when it is new.
int32_t AddStoredCompany(CompanyStore& store, const std::string& nsrsbh, const std::string& password,
                         const std::string& qymc, const std::string& agencyA, const std::string& agencyB,
                         const std::string& params, bool& created);

// Writes the non-empty fields of the records into the company in one transaction.
int32_t CommitStoredRecords(CompanyStore& store, const std::string& nsrsbh,
                            const std::map<std::string, std::string>& base,
                            const std::map<std::string, std::string>& gs, std::string& result);

// Fetches the company's fields from the online service: 0 with base and gs
// filled, or -1 with result "ResultMsgStr=<reason>". No store is touched.
int32_t FetchOnlineBaseInfo(const std::string& nsrsbh, std::map<std::string, std::string>& base,
                            std::map<std::string, std::string>& gs, std::string& result);

}  // namespace ktrx::host

// The agency record and its clerk over the company store, for the company
// manager's IPlatAgencyManager. The store keeps the agency's members under its
// own names and the clerk beside them; host.ini section [SmsCode] holds, by
// mobile number, the verification code the host last sent there.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "host/company/company_store.h"

namespace ktrx::host {

bool ReadAgentInfo(CompanyStore& store, std::map<std::string, std::string>& fields);
int32_t CheckOPInfo(const std::string& json, std::string& error);
int32_t WriteAgentInfo(CompanyStore& store, const std::string& json, std::string& error);
bool ReadBsyInfo(CompanyStore& store, std::map<std::string, std::string>& fields);
int32_t CheckMobileCode(const std::string& account, const std::string& mobile, const std::string& code,
                        std::string& error);
int32_t WriteBsyInfo(CompanyStore& store, const std::map<std::string, std::string>& fields, std::string& error);

}  // namespace ktrx::host

// The membership level of a client company: "002" non-member, "003" and the other
// codes member tiers (the platform's AuthCPLB of the company's service record),
// empty when it is not known (a failed lookup or a company not in the list), which
// the pages show as non-member.
#pragma once

#include <functional>
#include <string>

#include "ktrx/company_info.h"  // TDateTime

namespace ktrx {

// What the level is read from; each part replaceable (tests, a host without the
// platform's query).
struct MemberLevelSource {
  // individuation/SFHY of the system configuration, default "0".
  std::function<std::string()> sfhy;
  // The company's portal identifier and service expiry; false when the company is
  // not in the company information list.
  std::function<bool(const std::string& nsrsbh, std::string& qyid, TDateTime& expireTime)> company;
  // The product code of sub-application "B1".
  std::function<std::string()> productCode;
  // The platform's service-record query: params in ("OnlyReadAuthFromPF=1") and out
  // (the record); 0 on success.
  std::function<int32_t(const std::string& qyid, const std::string& nsrsbh, const std::string& productCode,
                        std::string& params)>
      serviceRecord;
  // Today (local date-time).
  std::function<TDateTime()> now;
};

MemberLevelSource& MemberLevelSources();
void ResetMemberLevelSources();

void GetCompanyMemberLevel(const std::string& nsrsbh, std::string& level);
// In expired mode: true when today's date is later than the date of value.
bool IsMemberDateValid(bool expiredMode, TDateTime value, TDateTime now);

}  // namespace ktrx

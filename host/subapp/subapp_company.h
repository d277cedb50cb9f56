// The sub-application stand-ins' side of the company work the host asks of them:
// opening a company in a sub-system. Results come from the sub-system's folder:
//   SubApps/<code>/CompanyInit.ini   [Fail] <nsrsbh>=<message>  ("*" for every company)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ktrx::host {

// Opens a company in a sub-system. params in ("HideSplash", "SBSSQ"); on failure
// "ResultMsgStr=<message>" is added and -1 answered.
int32_t InitSubAppCompany(const std::string& appCode, const std::string& nsrsbh, std::string& params);

// What the sub-systems were asked in this process, one "<code>|<nsrsbh>|<params>"
// per call (tests read it).
std::vector<std::string> SubAppCompanyInits();
void ClearSubAppCompanyInits();

}  // namespace ktrx::host

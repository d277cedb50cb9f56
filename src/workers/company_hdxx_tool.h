// TCompanyHdxxTool: the approved (assessed) tax items of a company and period, as
// the sub-systems hand them over in XML.
#pragma once

#include <cstdint>
#include <string>

namespace ktrx {

class TCompanyHdxxTool {
 public:
  // True when xml is well-formed XML with one root element.
  static bool IsValidHdxxXml(const std::string& xml);
  // Stores the approved items of a company and period: the XML as
  // "<user folder>Hdxx/<appcode>_<nsrsbh>_<sbssq>.xml" and the context's
  // approved-information entry, marked saved (also in the user settings).
  // sbzlJson is the message's array of declaration kinds. 0, or -1 with the
  // reason logged.
  static int32_t SaveHdxx(const std::string& appCode, const std::string& nsrsbh, const std::string& sbzlJson,
                          const std::string& xml, const std::string& sbssq);
};

}  // namespace ktrx

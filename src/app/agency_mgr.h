// TAgencyMgr and TBsyMgr: the agency's own record and its tax clerk, kept by the
// host's company manager. Each change answers true, or false with the failure
// text (empty when the host gave none).
#pragma once

#include <map>
#include <string>

namespace ktrx {

// The clerk as the page shows it.
struct TBsyView {
  std::string id, name, mobile, address;
};

class TAgencyMgr {
 public:
  // The agency's members as the host keeps them (page names); false when the host
  // holds no agency.
  static bool Read(std::map<std::string, std::string>& fields);
  // Registers the operator and then changes the agency record from the JSON
  // object; on success the application context's agency follows.
  static bool Modify(const std::string& agencyJson, std::string& error);
};

class TBsyMgr {
 public:
  // Kept for a change that carries no verification code.
  static constexpr const char* kNoCode = "NO_YZM";
  static bool Read(TBsyView& view);
  // Changes the clerk record. A new mobile number needs its verification code; a
  // code that is given is always checked (for the administrator account).
  static bool Modify(const TBsyView& view, const std::string& yzm, std::string& error);
};

}  // namespace ktrx

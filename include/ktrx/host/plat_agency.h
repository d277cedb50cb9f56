// The agency's own record and its tax clerk as the host's company manager keeps
// them; the company manager "svrlib://servicelib/PlatCompanyManager.svr" answers
// this interface too.
//
// Agency members by the page's names: "dllx", "qyid", "jgdm", "jgmc", "ywfzr",
// "dhhm", "yzbm", "yydz", "txmm". Clerk members: "id", "name", "mobile",
// "address". Every failure answers an error number (not 0) and its text.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ktrx/com.h"

namespace ktrx {

struct IPlatAgencyManager : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{7D0E3B52-8A41-4C2B-9F6E-2B1C5A9D7E31}");

  // The agency record (members present in the store only); false when the host
  // holds no agency.
  virtual bool GetAgentInfo(std::map<std::string, std::string>& fields) = 0;
  // Registers who changes the agency record (the JSON object of the agency
  // members): the person in charge and the telephone must be given.
  virtual int32_t RegisterOPInfo(const std::string& json, std::string& error) = 0;
  // Changes the agency record from a JSON object of agency members; members not
  // given keep their values; the agency's identifier and name cannot be emptied
  // and the identifier, when given, must be the agency's own.
  virtual int32_t ModifyAgentInfo(const std::string& json, std::string& error) = 0;
  // The clerk record; false when none was ever written.
  virtual bool GetBsyInfo(std::map<std::string, std::string>& fields) = 0;
  // Checks the SMS verification code sent to a mobile number for an account.
  virtual int32_t VerifyMobile(const std::string& account, const std::string& mobile, const std::string& code,
                               std::string& error) = 0;
  // Replaces the clerk record (a name is required).
  virtual int32_t ModifyBsyInfo(const std::map<std::string, std::string>& fields, std::string& error) = 0;

 protected:
  ~IPlatAgencyManager() = default;
};

}  // namespace ktrx

// SaveRealNameAccount: checks a company's real-name login account of a kind and
// keeps it in QY_SMRZXX. "RealName_GD" is checked by the sub-system function
// "67050-05-19" of "67"; "RealName_GS", "RealName_HB" and "RealName_SZ" by signing
// on at the regional address (WEBHOST Login_RealName_GSUrl, Login_RealName_HBUrl,
// SZWT_HOST); another kind is kept unchecked. The password is never logged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ktrx {

// What the check and the save go through; each part replaceable (tests).
struct RealNameAccountSteps {
  std::function<bool(const std::string& nsrsbh)> companyListed;
  // The host function with its parameter text in and out; 0 on success.
  std::function<int32_t(const std::string& appCode, const std::string& funcCode, std::string& params)> execute;
  // A sign-on at baseUrl: the ticket, or empty with error set.
  std::function<std::string(const std::string& baseUrl, const std::string& nsrsbh, const std::string& zh,
                            const std::string& mm, std::string& error)>
      signOn;
  std::function<std::string(const std::string& section, const std::string& key)> sysConfig;
  // The real-name account manager's Update; 0 on success.
  std::function<int32_t(const std::string& nsrsbh, const std::string& zh, const std::string& mm)> save;
};

RealNameAccountSteps& RealNameAccountStepsInUse();
void ResetRealNameAccountSteps();

// 0 on success; -1 with msg set on failure.
int32_t SaveRealNameAccount(const std::string& nsrsbh, const std::string& zh, const std::string& mm,
                            const std::string& kind, std::string& msg);

}  // namespace ktrx

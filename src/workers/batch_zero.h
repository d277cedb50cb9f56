// TTaxZeroMgr: the companies of a batch zero declaration for one period, and the
// switch to one of them so that the declaration sub-application fills its report.
#pragma once

#include <string>

#include "ktrx/company_info.h"  // TDateTime

namespace ktrx {

class TViewCompanySbInfo;
class TViewDataModels;

class TTaxZeroMgr {
 public:
  // The JSON list of the companies chosen for batch declarations (user setting
  // "A_<nsrsbh>"/RatchReportSetComp "1"): one row per declaration of the period
  // with a kind, then one "— —" row of "增值税" per chosen company without one.
  // States listed in SBZT/COLOR_RED show ":red", the others ":green".
  static void GenZeroData(const std::string& ssq, std::string& json);
  // Makes the row's company the host's current one and ends the sub-system's work
  // on it. False when the switch fails: an error row (code -1, "切换企业失败." and
  // the host's reason) is then added to errors (a collection of TViewErrorInfo).
  static bool SwitchCompanyAndFill(const TViewCompanySbInfo& row, TViewDataModels* errors);
  // The server's current date-time as the host reports it.
  static TDateTime GetServerDateTime();
  // The host's text "ZeroGenHint".
  static void GetZeroGenHint(std::string& hint);
};

}  // namespace ktrx

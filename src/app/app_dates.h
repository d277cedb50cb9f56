// Dates of the domain model on the local calendar: periods "YYYYMM", dates
// "yyyy-mm-dd" and date-time values (days since 1899-12-30). "Now" is the clock of
// the environment in use (CurrentEnv()).
#pragma once

#include <string>

#include "ktrx/company_info.h"

namespace ktrx {

// Now as a date-time value (local time).
TDateTime NowDateTime();
// Today as "yyyy-mm-dd".
std::string TodayText();
// The month before today's as "YYYYMM".
std::string PreviousMonthPeriod();
// The month before the given year and month, as "YYYYMM".
std::string PreviousMonthPeriod(int year, unsigned month);
// "yyyy-mm-dd" or "yyyy/mm/dd" (month and day may have one digit), optionally
// followed by " hh:nn[:ss]"; 0 (the date zero) when the text is not such a date.
TDateTime ParseDateText(const std::string& text);

}  // namespace ktrx

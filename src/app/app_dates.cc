#include "app/app_dates.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "frame/env.h"

namespace ktrx {
namespace {

using namespace std::chrono;

// 1899-12-30, the date zero of date-time values.
constexpr sys_days kEpoch = sys_days(year{1899} / December / 30);

std::tm LocalNow() { return LocalTime(CurrentEnv().Now()); }

}  // namespace

TDateTime NowDateTime() {
  std::tm tm = LocalNow();
  sys_days day = sys_days(year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                          std::chrono::day{static_cast<unsigned>(tm.tm_mday)});
  double seconds = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec;
  return static_cast<double>((day - kEpoch).count()) + seconds / 86400.0;
}

std::string TodayText() {
  std::tm tm = LocalNow();
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::string PreviousMonthPeriod(int y, unsigned m) {
  if (m <= 1) {
    --y;
    m = 12;
  } else {
    --m;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02u", y, m);
  return buf;
}

std::string PreviousMonthPeriod() {
  std::tm tm = LocalNow();
  return PreviousMonthPeriod(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1));
}

TDateTime ParseDateText(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep1 = 0, sep2 = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%4d%c%2d%c%2d%n", &y, &sep1, &mo, &sep2, &d, &used) != 5) return 0;
  if (sep1 != sep2 || (sep1 != '-' && sep1 != '/')) return 0;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok() || y < 1) return 0;
  double fraction = 0;
  std::string rest = text.substr(static_cast<size_t>(used));
  if (!rest.empty()) {
    int n = std::sscanf(rest.c_str(), " %2d:%2d:%2d", &h, &mi, &s);
    if (n < 2 || h > 23 || mi > 59 || s > 59) return 0;
    fraction = (h * 3600.0 + mi * 60.0 + s) / 86400.0;
  }
  return static_cast<double>((sys_days(ymd) - kEpoch).count()) + fraction;
}

}  // namespace ktrx

#include "frame/company_point.h"

#include <exception>
#include <utility>

#include "frame/log.h"

namespace ktrx {

CompanyPointGuard::CompanyPointGuard(ComPtr<IPlatCompanyManager> companies, Logs logs)
    : companies_(std::move(companies)), logs_(std::move(logs)) {
  saved_ = companies_->SaveCompanyPoint(point_, current_) == 0 && !point_.empty();
}

CompanyPointGuard::~CompanyPointGuard() {
  if (!saved_) return;
  try {
    if (companies_->RestoreCompanyPoint(point_) != 0 && !logs_.restore_failed.empty())
      LogError(logs_.restore_failed + point_);
  } catch (const std::exception& e) {
    LogError(logs_.restore_threw + e.what());
  }
}

}  // namespace ktrx

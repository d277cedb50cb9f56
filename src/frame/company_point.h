// A scope guard over the host's current company: it saves the company on
// construction and switches back to it when the scope ends, however it ends.
#pragma once

#include <string>

#include "ktrx/com.h"
#include "ktrx/host/plat_company_manager.h"

namespace ktrx {

class CompanyPointGuard {
 public:
  // What the guard logs when the restore goes wrong, in the caller's own words.
  struct Logs {
    // Logged followed by the exception's text when the restore throws.
    std::string restore_threw;
    // Logged followed by the point when the restore answers non-zero (empty: nothing logged).
    std::string restore_failed;
  };

  // Saves the current company of companies. Only a point the host really handed
  // out is restored later: an empty point would bring back the latest one saved,
  // which may be another caller's.
  explicit CompanyPointGuard(ComPtr<IPlatCompanyManager> companies, Logs logs = {});
  ~CompanyPointGuard();
  CompanyPointGuard(const CompanyPointGuard&) = delete;
  CompanyPointGuard& operator=(const CompanyPointGuard&) = delete;

  // Whether the save succeeded with a point of its own (and so will be restored).
  bool saved() const { return saved_; }
  IPlatCompanyManager* companies() const { return companies_.get(); }
  // The taxpayer number the save reported as current.
  const std::string& current() const { return current_; }

 private:
  ComPtr<IPlatCompanyManager> companies_;
  Logs logs_;
  std::string point_;
  std::string current_;
  bool saved_ = false;
};

}  // namespace ktrx

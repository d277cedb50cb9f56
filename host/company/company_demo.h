// Generated client companies for demo agencies and benchmarks.
#pragma once

#include <string>
#include <vector>

#include "host/company/company_store.h"

namespace ktrx::host {

// n companies with realistic names, addresses and people, valid-form taxpayer
// numbers (digits and capital letters, 15 to 20 characters, all different),
// registration details, and sub-systems taken from subApps (every company is in
// the first). The same n and subApps give the same companies.
std::vector<StoredCompany> GenerateDemoCompanies(int n, const std::vector<std::string>& subApps);

// The demo agency record.
std::map<std::string, std::string> DemoAgency();

// The demo step's order: the company store is written before the steps that
// derive data from it.
inline constexpr int kCompanyStoreDemoOrder = 20;

}  // namespace ktrx::host

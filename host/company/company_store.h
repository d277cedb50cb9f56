// The host's company store: the agency's client companies, their registration
// details, the sub-systems each is registered in and the agency record, in an
// SQLite database of the host under the agency root ("PlatData/PlatCompany.db").
// The company manager builds its fixed records from it; the demo writes it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ktrx/host/plat_company_manager.h"

struct sqlite3;

namespace ktrx::host {

// One company as stored. The maps hold field texts (UTF-8) under the record field
// names of kCompanyBaseFields, kCompanyGSFields and kCompanyDSFields.
struct StoredCompany {
  std::string nsrsbh;
  std::map<std::string, std::string> base;
  std::map<std::string, std::string> gs;
  std::map<std::string, std::string> ds;
  std::vector<std::string> subApps;
};

class CompanyStore {
 public:
  // The store of an agency root.
  static std::string PathFor(const std::string& root);
  // Opens (and creates when missing) the store; throws std::runtime_error.
  explicit CompanyStore(const std::string& file);
  ~CompanyStore();
  CompanyStore(const CompanyStore&) = delete;
  CompanyStore& operator=(const CompanyStore&) = delete;

  // Inserts or replaces a company with its details and sub-systems.
  void Put(const StoredCompany& company);
  // Removes the company with its details, sub-systems, password and pending mark.
  void Remove(const std::string& nsrsbh);
  bool Get(const std::string& nsrsbh, StoredCompany& company);
  // One company (nsrsbh) or all (empty), by taxpayer number; details are left
  // empty unless withDetails.
  std::vector<StoredCompany> List(const std::string& nsrsbh = {}, bool withDetails = false);
  std::vector<std::string> SubApps(const std::string& nsrsbh);
  // The companies registered in a sub-system, by taxpayer number.
  std::vector<std::string> CompaniesOf(const std::string& appCode);
  // The company records of one company (nsrsbh) or all (empty), by taxpayer
  // number, straight from the rows; filter keeps those whose number or name
  // contains it.
  TPlatCompanyBaseInfoList BaseRecords(const std::string& nsrsbh, const std::string& filter);
  // Number, name and portal id of every company, by number.
  std::vector<std::array<std::string, 3>> Briefs();
  int Count();

  // The agency record: named values; empty when the agency was never written.
  std::map<std::string, std::string> Agency();
  void SetAgency(const std::map<std::string, std::string>& fields);

  // A company's enciphered login password (empty when none is stored).
  std::string Secret(const std::string& nsrsbh);
  void SetSecret(const std::string& nsrsbh, const std::string& sealed);
  // Registrations added but not confirmed yet (an add still running or cut off).
  void SetPending(const std::string& nsrsbh, bool pending);
  bool IsPending(const std::string& nsrsbh);
  std::vector<std::string> Pending();

  // Many writes in one transaction.
  void Begin();
  void Commit();
  void Rollback();

 private:
  void Exec(const std::string& sql);
  void CreateTables();
  sqlite3* db_ = nullptr;
};

// The fixed records of a stored company (texts converted to GBK, cut at capacity).
TPlatCompanyBaseInfo BuildBaseRecord(const StoredCompany& company);
TPlatCompanyGSInfo BuildGSRecord(const StoredCompany& company);
TPlatCompanyDSInfo BuildDSRecord(const StoredCompany& company);

// Reads the fields of a fixed record back as UTF-8 (name, text) in record order.
template <size_t N, size_t M>
std::vector<std::pair<std::string, std::string>> DecodeRecord(const FixedRecord<N>& record,
                                                               const std::array<FixedField, M>& fields);

}  // namespace ktrx::host

#include "util/encoding.h"

namespace ktrx::host {

template <size_t N, size_t M>
std::vector<std::pair<std::string, std::string>> DecodeRecord(const FixedRecord<N>& record,
                                                               const std::array<FixedField, M>& fields) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(M);
  for (const FixedField& f : fields) out.emplace_back(f.name, GbkToUtf8(ReadFixedField(record.bytes, f)));
  return out;
}

}  // namespace ktrx::host

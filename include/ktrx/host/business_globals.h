// The host's business-global service "svrlib://servicelib/BusinessGlobals.svr":
// what the host knows about the running application and the agency, the database
// connections prepared for the current company's sub-systems, and the portal's
// list of the companies the agency serves.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ktrx/com.h"

namespace ktrx {

// The application as the host runs it (host.ini, section [Application]).
struct HostAppInfo {
  std::string code;         // application code ("B1")
  std::string name;
  std::string version;
  std::string path;         // the application folder, trailing "/"
  std::string productCode;
};

// One prepared database connection of a sub-system for a company.
struct BusinessConnection {
  std::string appCode;         // sub-system
  std::string name;            // connection name in the sub-system's configuration
  std::string type;            // connection type ("SQLITE3", "23", ...)
  std::string connectionText;  // built connection string (no password shown in logs)
  std::string databaseFile;    // the company's database file
  std::string nsrsbh;          // the company
  // "<sub-system>|<connection>|<file>|qysh=<nsrsbh>"
  std::string Key() const { return appCode + "|" + name + "|" + databaseFile + "|qysh=" + nsrsbh; }
};

struct IBusinessGlobals : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{C3FFBBE5-CB9C-4C7F-8759-B93C310F59EE}");

  // False when the host has no application record.
  virtual bool GetAppInfo(HostAppInfo& info) = 0;
  // The agency record field by field; false when the system holds no agency, or
  // with error set when the host's store cannot be read (a lock, a damaged file).
  virtual bool GetAgencyInfo(std::map<std::string, std::string>& fields, std::string& error) = 0;
  // Registers (or replaces, by Key()) a prepared connection. 0 on success.
  virtual int32_t RegisterConnection(const BusinessConnection& connection) = 0;
  virtual std::vector<BusinessConnection> GetConnections() = 0;
  // Forgets the connections of a company (all when nsrsbh is empty).
  virtual void ClearConnections(const std::string& nsrsbh) = 0;
  // Upgrades a sub-system's default database to a version ("99910-07"); 0 on
  // success, -1 with error set.
  virtual int32_t UpgradeDefaultDatabase(const std::string& appCode, const std::string& version,
                                         std::string& error) = 0;
  // The portal's client companies of the agency as a JSON array of
  // {"nsrsbh","qymc","qyid"}. params: "CheckUpDate=<0|1>;urls=<portal address>".
  // False with error set when the portal cannot answer.
  virtual bool GetClientCompanyList(const std::string& params, std::string& json, std::string& error) = 0;

 protected:
  ~IBusinessGlobals() = default;
};

}  // namespace ktrx

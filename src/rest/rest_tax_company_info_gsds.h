// TRestTaxCompanyInfoGS "taxCompanyInfoGS.svr" and TRestTaxCompanyInfoDS
// "taxCompanyInfoDS.svr": a company's national-tax and local-tax registration
// details (GET). The national-tax service names codes through the industry
// dictionary "hydm.xml" and the system code dictionary "sysBmzd.xml" of the
// module's configuration folder, each loaded once per service object.
#pragma once

#include <pugixml.hpp>

#include <string>

#include "frame/restful_service.h"

namespace ktrx {

class TRestTaxCompanyInfoGS : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;
  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;

 private:
  // Loads a dictionary that is not loaded yet; false with the answer given when
  // its file is missing.
  bool Ensure(pugi::xml_document& doc, bool& loaded, const char* file, IRestfulResponse* response);

  pugi::xml_document hydm_, sysBmzd_;
  bool hydm_loaded_ = false, sysBmzd_loaded_ = false;
};

class TRestTaxCompanyInfoDS : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;
  void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
};

// The name of code under the node kind of a dictionary; the code itself when the
// dictionary has no such node or code.
std::string LookupCode(const pugi::xml_document& doc, const std::string& kind, const std::string& code);

}  // namespace ktrx

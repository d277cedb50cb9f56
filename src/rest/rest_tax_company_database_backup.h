// TRestTaxCompanyDataBaseBackup "taxCompanyDataBaseBackup.svr": backs chosen
// companies' databases up into a folder through the data-management tool beside
// the module (POST), recording each company's backup time. While a backup runs the
// tool may ask the page questions.
#pragma once

#include <string>

#include "frame/restful_service.h"

namespace ktrx {

class TRestTaxCompanyDataBaseBackup : public TRestfulService {
 public:
  using TRestfulService::TRestfulService;
  void DoPost(IRestfulRequest* request, IRestfulResponse* response) override;

  // The request and its response while this object's backup runs.
  IRestfulRequest* ActiveRequest() const { return active_request_.get(); }
  IRestfulResponse* ActiveResponse() const { return active_response_.get(); }

 private:
  int32_t BackupCompanies(const std::string& target, const std::string& qylist, IRestfulRequest* request,
                          IRestfulResponse* response, std::string& message);

  ComPtr<IRestfulRequest> active_request_;
  ComPtr<IRestfulResponse> active_response_;
};

// The backup target a page gave made safe to use: an existing absolute folder
// without ".." parts, canonical, with one trailing "/". False with the reason.
bool CheckBackupTarget(const std::string& target, std::string& folder, std::string& error);

// The tool's question callbacks (answer empty when no backup runs).
void AskPageCallback(const std::string& question, std::string& answer);
int32_t BaseFuncCallback(const std::string& first, const std::string& second);

}  // namespace ktrx

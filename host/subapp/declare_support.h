// The sub-application stand-ins' declaration-sync support object: what a
// sub-system holds of a company, read from the company's database (the first
// connection of the declaration context that opens):
//   sb_sbxx  (sbzldm, sbzlmc, sbssq, sbzt, sbztmc, se, sbsj, kzxx, sbgl)  declarations
//   sb_bbxx  (sbzldm, sbssq, bbdm, bbmc, rptzt, rptztmc)                  report forms
//   sb56_sbzlb (sbzlbh, kjny, sbpc, sbbz)  annual-settlement report states ("56")
// SubApps/<code>/TaxAgencyServer.ini [Support] Result=-1, Message=<text> makes
// every read fail with that message.
#pragma once

#include <string>

#include "ktrx/app_context.h"
#include "ktrx/tax_agency_server.h"

namespace ktrx::host {

// The schema of a sub-system's company database (template and company files).
extern const char* const kSubAppCompanySchema;

// A support object of the sub-system bound to the context.
ComPtr<IKTRXTaxGetDeclareInfosSupport> NewDeclareInfosSupport(const std::string& appCode, IKTEContext* context);

}  // namespace ktrx::host

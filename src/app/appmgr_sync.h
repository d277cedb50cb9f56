// Rules shared by the declaration synchronisation and the host message handlers.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/app_context.h"
#include "ktrx/declare_info.h"
#include "ktrx/host/db.h"
#include "ktrx/tax_agency_server.h"

namespace ktrx {

// The financial-statement declaration kinds, "|"-joined.
extern const char* const kFinancialStatementKinds;

// The year before the first four characters of a period; empty when they are no year.
std::string PrevYearText(const std::string& period);
// The financial-statement kinds chosen for a company and period: user setting
// Sz_Cwbb_Code/<nsrsbh>_<sbssq>, else Sz_Cwbb_Code/<nsrsbh> (then copied to the
// first key).
std::string FinancialStatementCodes(const std::string& nsrsbh, const std::string& sbssq);
// With individuation/CWBB_SZ "1", a declaration of a financial-statement kind is
// kept only when no kinds are chosen for its company and period or its kind is one
// of them.
bool KeepsFinancialStatement(ITaxDeclareInfoV2* d);
// Begins a transaction, trying again every 5 ms (also after an exception) until
// waitMs have passed; then false with the message in error.
bool BeginTransWithin(IDBConnection* db, int32_t waitMs, std::string& error);
// individuation/SyncTransWaitMs: how long a synchronisation waits to begin its
// transaction (default 30000).
int32_t SyncTransWaitMs();

// A sub-system's declaration-sync support object for a company, kind and period,
// with the declaration context it is bound to. Missing connections, service or
// object are logged and leave support nil.
struct SupportResult {
  ComPtr<IKTEContext> context;
  ComPtr<IKTRXTaxGetDeclareInfosSupport> support;
  bool noConnections = false;
};
SupportResult OpenDeclareSupport(ITaxAgencyServer* server, const std::string& appCode, IKTRXCompanyInfo* company,
                                 const std::string& sbzldm, const std::string& sbssq);

}  // namespace ktrx

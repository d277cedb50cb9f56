// TSyncSBDataThread: reads one declaration's report forms from a sub-system's
// support object away from the main loop, then hands them, with the report
// entries of the message, to the main loop through the thread window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/appmgr_threads.h"
#include "ktrx/declare_info.h"
#include "ktrx/tax_agency_server.h"

namespace ktrx {

// Runs on the main loop with the read forms, or with the support object's
// message when reading failed (reports then nil).
using SyncSBDataApply =
    std::function<void(ITaxDeclareReportInfoList* reports, const std::string& error)>;

class TSyncSBDataThread {
 public:
  // Starts the worker, added to threads; reports is the empty list to fill.
  // Nil when the thread window no longer takes work.
  static std::shared_ptr<TManagedThread> Start(TThreadWindow* window, TThreadList* threads,
                                               ComPtr<IKTRXTaxGetDeclareInfosSupport> support,
                                               ComPtr<ITaxDeclareReportInfoList> reports, const std::string& sbssq,
                                               const std::string& sbzldm, SyncSBDataApply apply);
};

}  // namespace ktrx

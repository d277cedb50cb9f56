// The upload workers the application manager starts: TSyncToLmbkThread sends the
// queued "upload_hdxx" requests (a company's approved items) to the bookkeeping
// platform, TUploadSBDataThread the queued declaration data, both through the
// account service library. Each waits for its queue until stopped; a failed
// upload is tried again twice with a growing pause, then dropped with its reason
// logged.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/appmgr_threads.h"
#include "workers/lmbk_queue.h"

namespace ktrx {

class TAccountAPI;

// One upload of a queued request through the worker's account service gateway:
// true on success, else error is set.
using UploadProc = std::function<bool(TAccountAPI& api, const std::string& request, std::string& error)>;

// Starts a worker of the kind that sends the requests of queue with upload; the
// requests of initial (a JSON array, may be empty) are queued first.
std::shared_ptr<TManagedThread> StartUploadWorker(const std::string& kind, TRequestQueue& queue,
                                                  const std::string& initial, UploadProc upload);

// The pause before the first retry of a failed upload (tests shorten it).
void SetUploadRetryPause(std::chrono::milliseconds pause);

// The bookkeeping-platform upload of one "upload_hdxx" request: the approved
// items are read from the stored ones when the request carries none.
bool UploadHdxxRequest(TAccountAPI& api, const std::string& request, std::string& error);
// The declaration-data upload of one {"nsrsbh","jsonData"} request.
bool UploadSbDataRequest(TAccountAPI& api, const std::string& request, std::string& error);

}  // namespace ktrx

// Messages other programs of the user send the module over the inter-process
// channel: the input is the request text, sent to the module's receiver
// "ktrx.sb" through the channel's library while the main loop runs. Every
// request gets a JSON answer.
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "fuzz_support.h"
#include "host/program/ipc_send.h"
#include "ktrx/host/main_loop.h"
#include "module_host.h"

using ktrx::fuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ktrx::fuzz::StartModuleHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The channel carries C texts: what follows a NUL never travels.
  std::string request(reinterpret_cast<const char*>(data), size);
  request = request.c_str();
  if (request.empty()) return 0;
  std::atomic<bool> done{false};
  std::string reply;
  int rc = -1;
  std::thread sender([&] {
    rc = ktrx::host::IpcSend(ktrx::fuzz::StartModuleHost(), "ktrx.sb", request, reply);
    done = true;
  });
  while (!done) MainLoopRunUntil([&] { return done.load(); }, 100);
  sender.join();
  Check(rc == 0, "the module answers every request");
  Check(nlohmann::json::parse(reply, nullptr, false).is_object(), "an answer is a JSON object");
  MainLoopPump();
  return 0;
}

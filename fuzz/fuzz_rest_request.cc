// Requests as pages send them, through the bridge's request path into the real
// module on a demo agency: the input's first line is the verb, the second the
// address after "svrlib://velmora.ktrx/" (service name and query), the rest the
// body. Every request is answered in the reply's shape with a status of 200-599.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "host/rest/bridge.h"
#include "ktrx/host/main_loop.h"
#include "module_host.h"

using ktrx::fuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ktrx::fuzz::StartModuleHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t a = in.find('\n');
  if (a == std::string_view::npos || a > 16) return 0;
  size_t b = in.find('\n', a + 1);
  std::string verb(in.substr(0, a));
  std::string address = "svrlib://velmora.ktrx/" + std::string(in.substr(a + 1, b == std::string_view::npos ? b : b - a - 1));
  std::string body = b == std::string_view::npos ? "" : std::string(in.substr(b + 1));
  ktrx::host::BridgeReply reply = ktrx::host::HandleRestCall(verb, address, body);
  Check(reply.httpStatus >= 200 && reply.httpStatus <= 599, "an HTTP status in range");
  nlohmann::json j = nlohmann::json::parse(reply.body, nullptr, false);
  Check(j.is_object() && j.contains("status") && j.contains("message") && j.contains("data") && j.contains("params") &&
            j.contains("events"),
        "a reply in the reply's shape");
  MainLoopPump();
  return 0;
}

// The tax bureau's sign-on replies as both sign-on routes read them: the input
// holds the public-key reply and the login reply, separated by a line "----";
// each goes out as the body of a 200 reply from a bureau on 127.0.0.1. The key
// part is also read as a public key on its own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "net/js_rsa.h"
#include "net/sso_login.h"

using ktrx::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ktrx::fuzz::RawReplyServer& server = ktrx::fuzz::LoopbackServer();
  const std::string& base = ktrx::fuzz::LoopbackBase();
  std::vector<std::string> parts =
      ktrx::fuzz::SplitInput(std::string_view(reinterpret_cast<const char*>(data), size), "\n----\n");
  std::vector<std::string> replies;
  for (const std::string& p : parts) replies.push_back(ktrx::fuzz::OkReply(p));
  ktrx::TJsRsa("secret", parts[0]).Encrypt();

  for (int route = 0; route < 2; ++route) {
    server.SetReplies(replies);
    std::string errMsg, tgc;
    if (route == 0)
      ktrx::TaxBureauSsoLogin(base, "91310000MA1FL0XX1X", "user", "password", errMsg, tgc);
    else
      ktrx::TaxBureauSsoLoginIndy(base, "91310000MA1FL0XX1X", "user", "password", errMsg, tgc);
    Check(tgc.empty() || errMsg.empty(), "a ticket comes without an error");
  }
  return 0;
}

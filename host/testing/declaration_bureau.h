// Test support: a tax bureau's sign-on and declaration centre for many companies,
// on a RemoteServer. Any company signs on with the password "pw-<nsrsbh>" and
// gets the ticket "TGC-<nsrsbh>"; the state query answers what the test set for
// the company (default: a successful empty answer), after an optional delay; the
// tax-copy checks answer "Y" for the companies the test marked as copied.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "host/testing/remote_server.h"

namespace ktrx::testing {

class DeclarationBureau {
 public:
  DeclarationBureau();

  static std::string PasswordOf(const std::string& nsrsbh) { return "pw-" + nsrsbh; }
  static std::string TicketOf(const std::string& nsrsbh) { return "TGC-" + nsrsbh; }

  // The reply body of the company's state query.
  void SetStates(const std::string& nsrsbh, const std::string& body);
  void SetCopied(const std::string& nsrsbh);
  // The approved-items XML the bureau hands out for the company (none: refused).
  void SetHdxx(const std::string& nsrsbh, const std::string& xml);
  // False: any sign-on succeeds without deciphering the password (its private-key
  // work would weigh on a benchmark of the client).
  std::atomic<bool> checkPasswords{true};
  // Milliseconds the state query waits before it answers.
  std::atomic<int> delayMs{0};
  // Queries started and not yet answered, and the most at once.
  std::atomic<int> running{0}, mostAtOnce{0};

  RemoteServer server;

 private:
  std::string NsrsbhOfTicket(const std::string& ticket) const;
  std::mutex mu_;
  std::map<std::string, std::string> states_;
  std::set<std::string> copied_;
  std::map<std::string, std::string> hdxx_;
};

}  // namespace ktrx::testing

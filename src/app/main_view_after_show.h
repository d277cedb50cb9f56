// TMainViewAfterShowMgr: what the module does once the host's main view shows,
// and the function requests other programs of the user send over the
// inter-process channel.
#pragma once

#include <string>

namespace ktrx {

class TMainViewAfterShowMgr {
 public:
  // Carries out a JSON request of the receiver "ktrx.sb": opens the function
  // "funccode" (in sub-system "appcode", default the product's) for the company
  // "nsrsbh", made the current one first. Answers the JSON object "response".
  static std::string IpcInvoke(const std::string& request);
};

}  // namespace ktrx

// Test support: one of the host's own services created by its pseudo-URL, as the
// module would create it.
#pragma once

#include <stdexcept>
#include <string>

#include "ktrx/com.h"
#include "ktrx/host/servicelib.h"
#include "util/encoding.h"

namespace ktrx::testing {

// Creates "svrlib://servicelib/<name>" and queries I; throws with the host's
// reason when it cannot.
template <class I>
ComPtr<I> CreateHostService(const std::string& name) {
  std::u16string url = Utf8ToUtf16("svrlib://servicelib/" + name);
  ComPtr<I> svc;
  if (SvrLibCreateService(url.c_str(), &I::kIID, svc.PutVoid()) != kS_OK || !svc)
    throw std::runtime_error("cannot create " + name + ": " + SvrLibLastError());
  return svc;
}

}  // namespace ktrx::testing

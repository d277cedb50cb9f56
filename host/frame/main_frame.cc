// The host's main window stand-in: copy-data messages dispatched to registered
// handlers, and the host's value objects.
#include "host/frame/main_frame.h"

#include <cstring>
#include <map>
#include <mutex>

#include "host/company/company_store.h"
#include "host/host.h"
#include "ktrx/host/main_frame.h"
#include "ktrx/host/module_lib.h"

namespace ktrx::host {
namespace {

// The mutex guards both the handler map and the shown flag.
struct FrameState {
  std::mutex mu;
  std::map<int32_t, FrameMessageHandler> handlers;
  bool shown = true;
};

FrameState& State() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static FrameState* s = new FrameState;
  return *s;
}

// A message no handler takes is answered 0 with the text left as it came.
class THostMainFrame : public Implements<ComObject, IHostMainFrame> {
 public:
  // Answers 0 when no handler or no usable buffer exists, -1 when the handler threw and -999 when
  // the reply does not fit; the buffer is unchanged in each case.
  intptr_t SendCopyData(int32_t msgId, char* data, int32_t size, int32_t capacity) override {
    FrameMessageHandler handler;
    {
      // The handler is copied under the lock and called after its release, so it may itself
      // register or unregister messages. A call already under way can therefore outlast its
      // unregistering.
      std::lock_guard lock(State().mu);
      auto it = State().handlers.find(msgId);
      if (it != State().handlers.end()) handler = it->second;
    }
    if (!handler || !data || size <= 0 || capacity < size) return 0;
    // The text ends at the first NUL or at size, whichever comes first.
    std::string text(data, strnlen(data, static_cast<size_t>(size)));
    intptr_t rc;
    try {
      rc = handler(text);
    } catch (const std::exception& e) {
      WriteHostLogLine("ERROR", "MainFrame", e.what());
      return -1;
    }
    // The terminating NUL needs room too: a reply "abc" takes a capacity of 4. The handler has
    // already run by now.
    if (text.size() + 1 > static_cast<size_t>(capacity)) return -999;
    std::memcpy(data, text.c_str(), text.size() + 1);
    return rc;
  }
};

IHostMainFrame* Frame() {
  static ComPtr<IHostMainFrame>* frame = new ComPtr<IHostMainFrame>(MakeComAs<IHostMainFrame, THostMainFrame>());
  return frame->get();
}

// Index 0 is the user's object and 1 the company's. The pointer is borrowed; the static reference
// keeps the object alive.
INamedValues* ValueObject(int which) {
  static ComPtr<INamedValues>* objects[2] = {new ComPtr<INamedValues>(NewHostNamedValues()),
                                             new ComPtr<INamedValues>(NewHostNamedValues())};
  return objects[which]->get();
}

}  // namespace

void RegisterFrameMessage(int32_t msgId, FrameMessageHandler handler) {
  std::lock_guard lock(State().mu);
  State().handlers[msgId] = std::move(handler);
}

void UnregisterFrameMessage(int32_t msgId) {
  std::lock_guard lock(State().mu);
  State().handlers.erase(msgId);
}

void SetMainFrameShown(bool shown) {
  std::lock_guard lock(State().mu);
  State().shown = shown;
}

void LoadCompanyInfoVO(const std::string& nsrsbh) {
  INamedValues* vo = ValueObject(1);
  // Cleared before any lookup, so an unknown company does not leave the previous one's values
  // behind.
  vo->Clear();
  if (nsrsbh.empty() || !HostEnv::IsOpen()) return;
  StoredCompany c;
  CompanyStore store(CompanyStore::PathFor(HostEnv::Get().root()));
  if (!store.Get(nsrsbh, c)) return;
  for (const FixedField& f : kCompanyBaseFields) vo->SetValue(f.name, c.base[f.name]);
  ComPtr<INamedValues> gs = vo->GetChild("QYGSXX");
  for (const FixedField& f : kCompanyGSFields) gs->SetValue(f.name, c.gs[f.name]);
}

}  // namespace ktrx::host

void* GetMainFrameHandle() {
  {
    std::lock_guard lock(ktrx::host::State().mu);
    if (!ktrx::host::State().shown) return nullptr;
  }
  // The pointer is an IHostMainFrame* turned into void*, so a caller has to cast it back to
  // exactly that type.
  return ktrx::host::Frame();
}

ktrx::INamedValues* GetUserInfoVO() { return ktrx::host::ValueObject(0); }
ktrx::INamedValues* GetCompanyInfoVO() { return ktrx::host::ValueObject(1); }

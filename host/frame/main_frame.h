// The host's main window stand-in and its value objects: what ktrx-host and the
// tests set up of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ktrx/com.h"
#include "ktrx/host/list_service.h"

namespace ktrx::host {

// A handler of one copy-data message: the parameter text in, the reply text out
// (written back into the sender's buffer), the result the sender gets.
using FrameMessageHandler = std::function<intptr_t(std::string& text)>;
void RegisterFrameMessage(int32_t msgId, FrameMessageHandler handler);
void UnregisterFrameMessage(int32_t msgId);
// Whether the host shows its main window (default yes); without it
// GetMainFrameHandle answers nil.
void SetMainFrameShown(bool shown);

// A new record of named values of the host's own kind.
ComPtr<INamedValues> NewHostNamedValues();

// Fills the current-company value object from the company store: the company
// record's fields and the sub-record "QYGSXX" of its tax registration; empties it
// for no company.
void LoadCompanyInfoVO(const std::string& nsrsbh);

}  // namespace ktrx::host

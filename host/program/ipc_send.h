// The host's sender on the inter-process channel (ktrx-host ipc-send): one JSON
// request to a receiver of the module running over an agency root.
#pragma once

#include <string>

namespace ktrx::host {

// The channel's socket folder of an agency root.
std::string IpcFolder(const std::string& root);
// Sends the request to the receiver's socket in the root's folder and gives its
// answer; 0, or -1 with the reason in reply.
int IpcSend(const std::string& root, const std::string& receiver, const std::string& request, std::string& reply);
// The command: prints the answer; exit code 0, or 1 with the reason on stderr.
int RunIpcSend(const std::string& root, const std::string& receiver, const std::string& request);

}  // namespace ktrx::host

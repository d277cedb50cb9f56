/*
 * Sends one request over the channel and turns the outcome into text and an exit code. RunIpcSend
 * calls IpcSend, which opens the folder named by IpcFolder before it sends. On failure reply
 * carries the reason instead of an answer, so the return value has to be checked first.
 */
#include "host/program/ipc_send.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "ktrx/host/ipc_lib.h"

extern "C" {
// Linked by its C name, so the spelling must stay as it is.
int32_t IpcInitialze(const char* folder);
int32_t IpcSendProgressMessage(const char* receiver, const char* message, char** reply);
}

namespace ktrx::host {

// Trailing slashes are dropped first: /data/root/ and /data/root both give /data/root/Ipc.
std::string IpcFolder(const std::string& root) {
  std::string r = root;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r + "/Ipc";
}

int IpcSend(const std::string& root, const std::string& receiver, const std::string& request, std::string& reply) {
  reply.clear();
  std::string folder = IpcFolder(std::filesystem::absolute(root).string());
  if (IpcInitialze(folder.c_str()) != 0) {
    reply = "进程通信目录不可用：" + folder;
    return -1;
  }
  char* answer = nullptr;
  if (IpcSendProgressMessage(receiver.c_str(), request.c_str(), &answer) != 0) {
    reply = "无法送达接收者[" + receiver + "]";
    return -1;
  }
  // The answer is copied before its buffer is released with free.
  if (answer) {
    reply = answer;
    std::free(answer);
  }
  // A receiver always answers: nothing means the request was refused.
  if (reply.empty()) {
    reply = "接收者[" + receiver + "]拒绝了请求。";
    return -1;
  }
  return 0;
}

int RunIpcSend(const std::string& root, const std::string& receiver, const std::string& request) {
  std::string reply;
  if (IpcSend(root, receiver, request, reply) != 0) {
    std::cerr << "ktrx-host: " << reply << std::endl;
    return 1;
  }
  std::cout << reply << std::endl;
  return 0;
}

}  // namespace ktrx::host

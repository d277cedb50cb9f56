// The inter-process messaging library beside the module (libIpcCross.so): JSON
// requests between the programs of one user over Unix-domain sockets
// "<folder>/<receiver>.sock" in a folder only that user can open (0700). Every
// peer is checked with SO_PEERCRED to run as the same user; other peers are
// refused before their request is read. The module loads it by absolute path
// from its own folder; these are the exported entries and their types.
//
// A request is the bytes a client writes before it shuts its sending side; the
// answer is what the receiver returns, then the connection closes.
#pragma once

#include <cstdint>

inline constexpr const char* kIpcLibraryName = "libIpcCross.so";
// The largest request a receiver reads (bytes); a longer one is refused.
inline constexpr int64_t kIpcMaxRequestBytes = 1 << 20;

extern "C" {
// Answers a request of a receiver: a text allocated with malloc (the library frees
// it), or nil for an empty answer. Called on the library's own thread.
using IpcReceiverProc = char* (*)(void* context, const char* receiver, const char* request);

// Makes (or checks) the socket folder; 0, or -1 when the folder is missing and
// cannot be made, belongs to another user or others may open it.
using IpcInitialzeFn = int32_t (*)(const char* folder);
// Starts serving the registered receivers; 0 or -1.
using IpcStartFn = int32_t (*)();
// Stops serving: no new connection is taken, the requests being answered end first.
using IpcStopFn = int32_t (*)();
using IpcFinallizeFn = void (*)();
// Sends a message to another program's receiver and waits for its answer (reply,
// malloc'ed, may be nil when not wanted); 0, or -1 when it cannot be delivered.
using IpcSendProgressMessageFn = int32_t (*)(const char* receiver, const char* message, char** reply);
using IpcRegisterReceiverFn = int32_t (*)(const char* receiver, IpcReceiverProc proc, void* context);
using IpcUnRegisterReceiverFn = int32_t (*)(const char* receiver);
}

// The service class record and the three functions the module exports. The host
// never links against the module's classes: for each service it asks for the
// record registered under the service name and creates, frees and queries
// instances through the record's procedures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ktrx/com.h"
#include "ktrx/host/oleaut.h"

namespace ktrx {

struct TServerClassRec;
struct ServerClass;  // the class reference: opaque to the host

// One entry of a class's interface table.
struct InterfaceEntry {
  Guid iid;
};
struct InterfaceTable {
  int32_t count;
  const InterfaceEntry* entries;
};

// The seven procedures of a record; each takes the record first. Objects travel as
// bare pointers to the module's object; the host takes its first reference through
// GetInterface.
using CreateInstanceProc = void* (*)(const TServerClassRec* rec, const char16_t* params);
using FreeInstanceProc = void (*)(const TServerClassRec* rec, void* obj);
using InstanceSizeProc = int32_t (*)(const TServerClassRec* rec);
using GetInterfaceEntryProc = const InterfaceEntry* (*)(const TServerClassRec* rec, const Guid* iid);
using GetInterfaceTableProc = const InterfaceTable* (*)(const TServerClassRec* rec);
using GetInterfaceProc = int32_t (*)(const TServerClassRec* rec, void* obj, const Guid* iid, void** out);
using DispatchProc = void (*)(const TServerClassRec* rec, void* obj, void* message);

inline constexpr int32_t kServerClassRecVersion = 150;

// Fifteen fields in this order. 32-bit fields stay 32-bit; class reference, handle
// and procedures are native pointers, so the record is 112 bytes on x86_64.
struct TServerClassRec {
  int32_t RefCount;          // 1 when built
  int32_t Size;              // sizeof(TServerClassRec)
  int32_t Version;           // 150, set last
  BStr ServiceName;          // owned by the record
  BStr ClassName;            // owned by the record
  int32_t CreateWithParams;  // Boolean in the low byte
  const ServerClass* Class;
  void* ModuleInstance;
  CreateInstanceProc CreateInstance;
  FreeInstanceProc FreeInstance;
  InstanceSizeProc InstanceSize;
  GetInterfaceEntryProc GetInterfaceEntry;
  GetInterfaceTableProc GetInterfaceTable;
  GetInterfaceProc GetInterface;
  DispatchProc Dispatch;
};

static_assert(offsetof(TServerClassRec, RefCount) == 0);
static_assert(offsetof(TServerClassRec, Size) == 4);
static_assert(offsetof(TServerClassRec, Version) == 8);
static_assert(offsetof(TServerClassRec, ServiceName) == 16);
static_assert(offsetof(TServerClassRec, ClassName) == 24);
static_assert(offsetof(TServerClassRec, CreateWithParams) == 32);
static_assert(offsetof(TServerClassRec, Class) == 40);
static_assert(offsetof(TServerClassRec, ModuleInstance) == 48);
static_assert(offsetof(TServerClassRec, CreateInstance) == 56);
static_assert(offsetof(TServerClassRec, Dispatch) == 104);
static_assert(sizeof(TServerClassRec) == 112);

// Signatures of the exports, for a host that resolves them by name.
using GetServiceClassFn = const TServerClassRec* (*)(const char16_t* name, BStr* error);
using ServicesInitFn = void (*)(int32_t reserved);
using ServicesFinalFn = void (*)();

inline constexpr const char* kGetServiceClassExport = "GetServiceClass_50F165E61988";
inline constexpr const char* kServicesInitExport = "ServicesInit_50F165E61988";
inline constexpr const char* kServicesFinalExport = "ServicesFinal_50F165E61988";

}  // namespace ktrx

#define KTRX_EXPORT extern "C" __attribute__((visibility("default")))

// Looks a service name up (without regard to case). Sets *error to empty, or to
// "<name>服务不存在或尚未注册！" with nil when nothing is registered under the name.
// The record stays owned by the module.
KTRX_EXPORT const ktrx::TServerClassRec* GetServiceClass_50F165E61988(const char16_t* name, ktrx::BStr* error);
// Runs the start-up procedures first to last. The argument is not used.
KTRX_EXPORT void ServicesInit_50F165E61988(int32_t reserved);
// Runs the shut-down procedures last to first.
KTRX_EXPORT void ServicesFinal_50F165E61988();

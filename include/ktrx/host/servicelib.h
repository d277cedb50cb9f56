// The host's service cache and lookup by pseudo-URL "svrlib://<library>/<Name>.svr?query".
// Library "servicelib" names the host's own services; any other library resolves
// through the service class records that library exports (the module registers as
// "velmora.ktrx"). Exported by libModuleLib.so.
#pragma once

#include <cstdint>

#include "ktrx/com.h"
#include "ktrx/module.h"

#define KTRX_SVRLIB_API extern "C" __attribute__((visibility("default")))

// Finds url in the host's cache and queries iid. 0 with *out set, or a failure.
KTRX_SVRLIB_API ktrx::HResult SvrLibFindService(const char16_t* url, const ktrx::Guid* iid, void** out);
// Creates the service url names and queries iid; the query part reaches the new
// object as its creation parameters. 0 with *out set, or a failure (unknown
// library or name, or the object lacks iid).
KTRX_SVRLIB_API ktrx::HResult SvrLibCreateService(const char16_t* url, const ktrx::Guid* iid, void** out);
// Puts a service into the cache under url (replacing what was there).
KTRX_SVRLIB_API ktrx::HResult SvrLibAddService(const char16_t* url, ktrx::IInterface* service);
// Drops url from the cache.
KTRX_SVRLIB_API ktrx::HResult SvrLibRemoveService(const char16_t* url);
// Makes a library's service records known under a library name (case-insensitive).
KTRX_SVRLIB_API ktrx::HResult SvrLibRegisterLibrary(const char16_t* library, ktrx::GetServiceClassFn getServiceClass);
KTRX_SVRLIB_API ktrx::HResult SvrLibUnregisterLibrary(const char16_t* library);
// The reason the calling thread's last failed SvrLibCreateService gave (the
// library's own text for an unknown name, e.g. "X.svr服务不存在或尚未注册！").
KTRX_SVRLIB_API const char* SvrLibLastError();

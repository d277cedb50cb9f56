// The sub-application stand-ins' download support objects: they fetch a company's
// approved items and the tax-copy and clear-card states from the tax bureau's
// download service, whose address is the setting
//   SubApps/<code>/TaxAgencyServer.ini [Download] Url  (no trailing "/")
// The service's exchange:
//   GET  <Url>/hdxx/download?nsrsbh=<n>&sbssq=<YYYYMM>
//        200 with the approved-items XML; any other status is a failure whose
//        body is the reason.
//   POST <Url>/cbqk/download  {"sssq":"YYYYMM","nsrsbhs":[{"nsrsbh":"..."},...]}
//        {"code":"0000","fkxx":[{"nsrsbh","cszt","csztmc","qkzt","qkztmc"},...]},
//        or another code with "message".
// Without Url, or with [Download] Service=0, the server offers neither object.
#pragma once

#include <string>

#include "ktrx/com.h"

namespace ktrx::host {

// The download support object of the interface named by iid ("{...}") for the
// sub-system, or nil when the sub-system offers none of that kind.
ComPtr<IInterface> NewDownloadSupport(const std::string& appCode, const std::string& iid);

}  // namespace ktrx::host

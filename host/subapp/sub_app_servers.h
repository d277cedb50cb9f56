// The sub-application stand-ins: for each configured sub-application code a host
// library "velmora.<code>" whose "TaxAgencyServer.svr" is an ITaxAgencyServer
// working from files in the sub-application's folder:
//   SubApps/<code>/TaxAgencyServer.ini
//     [Server] Load     (default 1; 0: the library is missing, the service cannot load)
//              Service  (default 1; 0: the service has no tax agency interface)
//              AppCode  (default the code; may be set empty)
//              AppName  (default the sub-application's name)
//              InitResult (default 0), InitMessage (the failure's ResultMsgStr)
//   SubApps/<code>/CompanyInit.ini (see subapp_company.h)
//     [Support] Service (default 1; 0: no declaration-sync support service)
//               Object  (default 1; 0: the service answers without an object)
//   what it holds of each company: the company's databases (declare_support.h)
//   [Download] the bureau's download services (sub_app_downloads.h)
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ktrx/com.h"

namespace ktrx {
struct IKTEContext;
}

namespace ktrx::host {

// A support object of another kind than declaration sync, made for a
// sub-application code and the context the server was asked with; nil when the
// sub-application offers none. Registered under the identifier's text form.
using SubAppSupportFactory = std::function<ComPtr<IInterface>(const std::string& code, IKTEContext* context)>;
void RegisterSubAppSupport(const std::string& iidText, SubAppSupportFactory factory);

// Registers the library of every configured sub-application of the open root
// (and unregisters those of a previous root). Answers the codes registered.
std::vector<std::string> RegisterSubAppLibraries();
void UnregisterSubAppLibraries();

// What the stand-ins were asked to do in this process ("<code>:Init", ...).
std::vector<std::string> SubAppServerCalls();
void ClearSubAppServerCalls();

}  // namespace ktrx::host

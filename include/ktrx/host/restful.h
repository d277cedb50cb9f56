// The host's REST client "svrlib://servicelib/restful.svr": sends one verb to a
// service address, in process, through that service's request handler. A verb may
// use it while its own call is running (a service calling another service).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ktrx/com.h"
#include "ktrx/restful.h"

namespace ktrx {

using RestfulParams = std::vector<std::pair<std::string, std::string>>;

struct IRestfulService : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{7F3D0A96-B5C4-4E21-9D78-2A6E81C4F0D3}");

  // verb: "GET", "POST", "PUT", "DELETE", "HEAD", "PATCH", "EXTRA" or "NOTIFY"
  // (any case). address: "svrlib://<library>/<Name>.svr?<query>". The parameters
  // are the request's named parameters and the members of its JSON body. Always
  // answers a finished response: an unknown service gives 404 with the library's
  // text, an unknown verb 405.
  virtual ComPtr<IRestfulResponse> Request(const std::string& verb, const std::string& address,
                                           const RestfulParams& params) = 0;

 protected:
  ~IRestfulService() = default;
};

}  // namespace ktrx

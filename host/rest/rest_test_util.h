// Shared by the REST tests: one request through the host's handler.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/rest/restful_handler.h"

namespace ktrx::host {

struct RestCallResult {
  ComPtr<THostRestfulResponse> response;
  std::shared_ptr<RestPage> page;
};

// Runs verb on address with params (also the members of the JSON body) and the page.
inline RestCallResult CallRest(RestVerb verb, const std::string& address,
                               std::vector<std::pair<std::string, std::string>> params = {},
                               std::shared_ptr<RestPage> page = nullptr) {
  if (!page) page = std::make_shared<RestPage>();
  Json body = Json::object();
  for (const auto& [k, v] : params) body[k] = v;
  auto request = MakeCom<THostRestfulRequest>(RestVerbName(verb), address, std::move(params), std::move(body),
                                              Json::object(), page);
  auto response = MakeCom<THostRestfulResponse>(page);
  RunRestRequest(verb, address, request.get(), response.get());
  return RestCallResult{response, page};
}

}  // namespace ktrx::host

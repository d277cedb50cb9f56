// The host's request handler of the local REST services ("RestfulServiceHandler.svr"),
// the dispatch of one request to a service address, and the REST client
// ("restful.svr").
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "host/rest/restful_request.h"
#include "ktrx/restful.h"

namespace ktrx::host {

// The verb slots of a handler after IsAvailable, in their order.
enum class RestVerb : int { Head = 1, Post, Delete, Put, Get, Patch, Extra, Notify };
// "GET", "post", "NOTIFY", ... (any case); false for an unknown verb.
bool ParseRestVerb(const std::string& text, RestVerb& verb);
const char* RestVerbName(RestVerb verb);

// One service object's handler. The factory makes one per creation query
// "Controller=<n>&ControllerName=<name>" and files it under <n> until the service
// detaches.
class THostRestfulServiceHandler : public Implements<ComObject, IRestfulServiceHandler> {
 public:
  THostRestfulServiceHandler(uintptr_t controller, std::string controllerName)
      : controller_(controller), controller_name_(std::move(controllerName)) {}

  void SetController(IServerObject* controller) override;
  void SetIsAvailable(RestfulAdmission op) override;
  void SetDoHead(RestfulVerb op) override { SetVerb(RestVerb::Head, op); }
  void SetDoPost(RestfulVerb op) override { SetVerb(RestVerb::Post, op); }
  void SetDoDelete(RestfulVerb op) override { SetVerb(RestVerb::Delete, op); }
  void SetDoPut(RestfulVerb op) override { SetVerb(RestVerb::Put, op); }
  void SetDoGet(RestfulVerb op) override { SetVerb(RestVerb::Get, op); }
  void SetDoPatch(RestfulVerb op) override { SetVerb(RestVerb::Patch, op); }
  void SetDoExtra(RestfulVerb op) override { SetVerb(RestVerb::Extra, op); }
  void SetDoNotify(RestfulVerb op) override { SetVerb(RestVerb::Notify, op); }

  // Asks IsAvailable (refused: 403 "禁止访问！"), then runs the verb. A verb the
  // service never handed over answers 403 as well; a detached handler answers
  // 410 and reaches nothing. Nothing thrown escapes: it becomes a 500 answer.
  void Dispatch(RestVerb verb, IRestfulRequest* request, THostRestfulResponse* response);

  bool Attached();
  uintptr_t controller() const { return controller_; }
  const std::string& controller_name() const { return controller_name_; }

 private:
  void SetVerb(RestVerb verb, RestfulVerb op);

  const uintptr_t controller_;
  const std::string controller_name_;
  std::mutex mu_;
  bool detached_ = false;
  RestfulAdmission admission_;
  RestfulVerb verbs_[9];
};

// The handler filed for a service object (by the address of its IServerObject),
// or nil.
ComPtr<THostRestfulServiceHandler> FindRestfulHandler(IInterface* service);
// How many service objects are attached to a handler now.
size_t AttachedRestfulHandlers();

// Runs one request: creates the service at address ("svrlib://<lib>/<Name>.svr?q"),
// sets its published properties from the query, finds its handler and dispatches
// the verb. Always leaves an answer: an unknown service 404 with the library's
// text, a service that is no REST service 404, a malformed address 400, a service
// that cannot be created 500 with the reason.
void RunRestRequest(RestVerb verb, const std::string& address, IRestfulRequest* request,
                    THostRestfulResponse* response);

// Splits "a=1&b=%E4%B8%AD" into its decoded pairs, in order.
std::vector<std::pair<std::string, std::string>> ParseQuery(const std::string& query);

}  // namespace ktrx::host

/*
 * Connects a REST service object to a request handler obtained from the host and routes the
 * handler's callbacks into the object's virtual verbs. The constructor looks the handler up by a
 * URL that carries the object's address, then installs callbacks holding a raw pointer to the
 * object. Each callback runs inside RunFrame, so an escaping exception becomes a 500 answer or,
 * for the admission check, false. Because the callbacks do not keep the object alive, the
 * destructor must detach the handler.
 */
#include "frame/restful_service.h"

#include <cstdint>
#include <exception>
#include <stdexcept>

#include "frame/log.h"
#include "frame/method_frame.h"
#include "frame/services.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx {
namespace {

using VerbMethod = void (TRestfulService::*)(IRestfulRequest*, IRestfulResponse*);

// The pointers name base class members, but a call through a pointer to a virtual member still
// dispatches, so the DoGet slot runs a derived class's DoGet.
struct VerbSlot {
  const char* name;
  VerbMethod method;
};

// Slots 1..8 of the handler, after IsAvailable.
constexpr VerbSlot kVerbSlots[] = {
    {"", nullptr},
    {"DoHead", &TRestfulService::DoHead},
    {"DoPost", &TRestfulService::DoPost},
    {"DoDelete", &TRestfulService::DoDelete},
    {"DoPut", &TRestfulService::DoPut},
    {"DoGet", &TRestfulService::DoGet},
    {"DoPatch", &TRestfulService::DoPatch},
    {"DoExtra", &TRestfulService::DoExtra},
    {"DoNotify", &TRestfulService::DoNotify},
};

// Without a response object the refusal is silently dropped.
void AnswerForbidden(IRestfulResponse* response) {
  if (response) response->AnswerMessage(403, kForbiddenText);
}

}  // namespace

// Each slot number yields a separate plain function that fits the handler's callback type. self
// must have been stored as a TRestfulService pointer, since the cast from void* does not adjust
// it. For slot 5 of a TRestSample, method is "TRestSample.DoGet".
template <int Slot>
void TRestfulService::CallVerb(void* self, IRestfulRequest* request, IRestfulResponse* response) {
  auto* service = static_cast<TRestfulService*>(self);
  // The verb traces itself; an exception it lets escape is logged, kept in the
  // error information and answered 500 "<Class>.<verb>" + message.
  std::string method = service->ClassName() + "." + kVerbSlots[Slot].name;
  RunFrame({.method = method, .trace = false, .store = service->error_info_.get()},
           [&] { (service->*kVerbSlots[Slot].method)(request, response); },
           [&](const std::string& text) {
             // The text follows the method name with no separator: "TRestSample.DoGet" and "失败了"
             // give "TRestSample.DoGet失败了".
             if (response) response->AnswerMessage(500, method + text);
           });
}

// An exception in the check counts as not available. Unlike CallVerb, this writes no answer and
// passes no error information to the frame.
bool TRestfulService::CallIsAvailable(void* self, IRestfulRequest* request, IRestfulResponse* response) {
  auto* service = static_cast<TRestfulService*>(self);
  std::string method = service->ClassName() + ".IsAvailable";
  return RunFrame({.method = method, .trace = false},
                  [&] { return service->IsAvailable(request, response); },
                  [](const std::string&) { return false; });
}

TRestfulService::TRestfulService(const std::string& params) : Implements(params), error_info_(CreateErrorInfo()) {
  // With several bases the IServerObject part may lie at another address than this, so the cast
  // comes before the conversion to a number. The URL carries it in decimal: address 0x1000 is sent
  // as Controller=4096.
  auto controller = reinterpret_cast<uintptr_t>(static_cast<IServerObject*>(this));
  std::string query = "Controller=" + std::to_string(controller) + "&ControllerName=" + ServerName();
  std::string url = HostServiceUrl("RestfulServiceHandler.svr") + "?" + query;
  ComPtr<IInterface> found = LookupService(url, IRestfulServiceHandler::kIID);
  if (!found) {
    std::string msg = Format("Assertion failed: no request handler for [%s] (%s)", ServerName(), url);
    // While this constructor runs the dynamic type is still TRestfulService, so the log shows that
    // name and not the derived class; the server name in the message tells which service failed.
    LogError("[" + ClassName() + ".Create]" + msg);
    // The destructor does not run for an object whose constructor throws; the members and bases
    // already built are still destroyed.
    throw std::logic_error(msg);
  }
  // The lookup asked for this interface's kIID, so the pointer can be cast without another query.
  // Detach and Adopt hand over the one reference.
  handler_ = ComPtr<IRestfulServiceHandler>::Adopt(static_cast<IRestfulServiceHandler*>(found.Detach()));
  handler_->SetIsAvailable(RestfulAdmission{&CallIsAvailable, this});
  // The number must be the index of the same verb in kVerbSlots. A mismatch still compiles and
  // sends requests to the wrong verb.
  handler_->SetDoHead(RestfulVerb{&CallVerb<1>, this});
  handler_->SetDoPost(RestfulVerb{&CallVerb<2>, this});
  handler_->SetDoDelete(RestfulVerb{&CallVerb<3>, this});
  handler_->SetDoPut(RestfulVerb{&CallVerb<4>, this});
  handler_->SetDoGet(RestfulVerb{&CallVerb<5>, this});
  handler_->SetDoPatch(RestfulVerb{&CallVerb<6>, this});
  handler_->SetDoExtra(RestfulVerb{&CallVerb<7>, this});
  handler_->SetDoNotify(RestfulVerb{&CallVerb<8>, this});
}

TRestfulService::~TRestfulService() {
  // Set first, so that IsDestroying already answers true if it is asked while the handler is being
  // detached.
  being_destroyed_ = true;
  if (handler_) {
    // Others may hold references to the handler, so dropping ours need not end it. Clearing the
    // controller first keeps it from calling into a destroyed object.
    handler_->SetController(nullptr);
    handler_.reset();
  }
}

bool TRestfulService::IsAvailable(IRestfulRequest*, IRestfulResponse*) { return true; }
void TRestfulService::DoHead(IRestfulRequest*, IRestfulResponse* response) { AnswerForbidden(response); }
void TRestfulService::DoPost(IRestfulRequest*, IRestfulResponse* response) { AnswerForbidden(response); }
void TRestfulService::DoDelete(IRestfulRequest*, IRestfulResponse* response) { AnswerForbidden(response); }
void TRestfulService::DoPut(IRestfulRequest*, IRestfulResponse* response) { AnswerForbidden(response); }
void TRestfulService::DoGet(IRestfulRequest*, IRestfulResponse* response) { AnswerForbidden(response); }
void TRestfulService::DoPatch(IRestfulRequest*, IRestfulResponse* response) { AnswerForbidden(response); }
void TRestfulService::DoExtra(IRestfulRequest*, IRestfulResponse* response) { AnswerForbidden(response); }
void TRestfulService::DoNotify(IRestfulRequest*, IRestfulResponse* response) { AnswerForbidden(response); }

// An unknown name returns false and changes nothing, so the server name cannot be altered this
// way.
bool TRestfulService::SetPublishedProperty(const std::string& name, const std::string& value) {
  if (EqualsIgnoreCase(name, "AppCode")) app_code_ = value;
  else if (EqualsIgnoreCase(name, "FuncCode")) func_code_ = value;
  else if (EqualsIgnoreCase(name, "qyid")) qyid_ = value;
  else return false;
  return true;
}

// For an unknown name, value keeps its previous content.
bool TRestfulService::GetPublishedProperty(const std::string& name, std::string& value) {
  if (EqualsIgnoreCase(name, "AppCode")) value = app_code_;
  else if (EqualsIgnoreCase(name, "FuncCode")) value = func_code_;
  else if (EqualsIgnoreCase(name, "qyid")) value = qyid_;
  else return false;
  return true;
}

ComPtr<ISuperObject> SOServiceCallMethod(const std::string& text) {
  // Needs no null check: the getter throws ServiceError when it cannot supply the service.
  ComPtr<ISOService> so = GetSOService<ISOService>();
  return so->Parse(text);
}

}  // namespace ktrx

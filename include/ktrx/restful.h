// The local REST services and the host's request handler meet here.
//
// A REST service object obtains its own handler from the host with
//   "svrlib://servicelib/RestfulServiceHandler.svr?Controller=<n>&ControllerName=<server name>"
// where <n> is the decimal address of the object's IServerObject interface (what
// QueryInterface(IServerObject) answers, so the host can tell which handler belongs
// to a service object it holds). The object hands the handler its nine operations,
// each bound to the object; the host then calls one of them per request with a
// request and a response of its own. Destroying the object detaches it.
#pragma once

#include <cstdint>
#include <string>

#include "ktrx/com.h"
#include "ktrx/format.h"
#include "ktrx/host/so_service.h"
#include "ktrx/server_object.h"

namespace ktrx {

struct IRestfulRequest;
struct IRestfulResponse;

// An operation bound to its object: proc is called with self.
using RestfulVerbProc = void (*)(void* self, IRestfulRequest* request, IRestfulResponse* response);
using RestfulAdmissionProc = bool (*)(void* self, IRestfulRequest* request, IRestfulResponse* response);
struct RestfulVerb {
  RestfulVerbProc proc = nullptr;
  void* self = nullptr;
};
struct RestfulAdmission {
  RestfulAdmissionProc proc = nullptr;
  void* self = nullptr;
};

// A handler the page passed with the request under a name.
struct IRestfulCallback : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{3E7A9C52-D16B-4F08-B2E4-95C0A7F31D86}");

  // Calls the page's handler with an event name and a value (nil when none);
  // answers the page's value, nil when it gives none.
  virtual ComPtr<ISuperObject> Call(const std::string& name, ISuperObject* value) = 0;

 protected:
  ~IRestfulCallback() = default;
};

// The request of one verb call. Parameters are named texts in the order the
// caller gave them; names compare exactly.
struct IRestfulRequest : IServerObject {
  using Parent = IServerObject;
  static constexpr Guid kIID = Guid::Parse("{A513C0CA-2FB9-4D78-AE46-2D9A06112915}");

  // The whole request as JSON text: verb, service address, parameters, body, and
  // the member "headers" holding the JSON text of the caller's headers.
  virtual std::string GetRequestText() = 0;
  virtual int32_t GetParamCount() = 0;
  // "" when absent.
  virtual std::string GetParam(const std::string& name) = 0;
  virtual std::string GetParamNameAt(int32_t index) = 0;
  virtual std::string GetParamValueAt(int32_t index) = 0;
  // The request body (an object unless the caller sent another JSON value).
  virtual ComPtr<ISuperObject> GetRequestJson() = 0;
  // The page's handler under name; nil when the page passed none.
  virtual ComPtr<IRestfulCallback> GetCallback(const std::string& name) = 0;
  // Sets (or adds) a parameter; a later GetParam of that name gives value.
  virtual void SetParam(const std::string& name, const std::string& value) = 0;

 protected:
  ~IRestfulRequest() = default;
};

// The answer of one verb call. Before any answer it is the base's default,
// 403 "禁止访问！". Each answer replaces the status and the message of the one
// before; a message answer keeps the JSON reply value already filled.
struct IRestfulResponse : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{D94B6E07-25F1-4C3A-8B7D-0E6A1F52C9B8}");

  // The reply's JSON value (an empty object at first); members written into it
  // are part of the answer.
  virtual ComPtr<ISuperObject> GetResponseJson() = 0;
  // A named text returned beside the answer (for example "quillonTime").
  virtual void SetResponseParam(const std::string& name, const std::string& value) = 0;
  // Replaces the reply's JSON value (a copy of value; nil gives an empty object).
  virtual void SetResponseJson(ISuperObject* value) = 0;
  // Answers the status with the reply's JSON value.
  virtual void Answer(int32_t status) = 0;
  // Answers the status with a text (JSON text or a plain message).
  virtual void AnswerText(int32_t status, const std::string& text) = 0;
  // Answers the status with value as the reply's JSON value.
  virtual void AnswerJson(int32_t status, ISuperObject* value) = 0;
  // Answers the status with a message; the reply's JSON value stays.
  virtual void AnswerMessage(int32_t status, const std::string& message) = 0;
  // AnswerMessage with the message formatted from args ("%s", "%d", ...).
  virtual void AnswerFormat(int32_t status, const std::string& format, const FormatArgs& args) = 0;
  // Sends question to the calling page while the call runs and answers the page's
  // reply; nil when the page gives none. Does not end the call.
  virtual ComPtr<ISuperObject> AskPage(ISuperObject* question) = 0;

  // What a caller reads once the call is done.
  virtual int32_t GetStatus() = 0;
  // The message of a message answer or the text of a text answer; "" otherwise.
  virtual std::string GetMessage() = 0;
  // Status 200 to 299.
  virtual bool IsSuccess() = 0;
  virtual std::string GetResponseParam(const std::string& name) = 0;

 protected:
  ~IRestfulResponse() = default;
};

// Offered beside IRestfulResponse by a response that takes its reply value as text
// the module's own JSON writer produced (util/json_text.h: one value, compact, ASCII
// only), which the host then sends as it stands instead of checking and compacting
// it again: for replies of thousands of rows. Any other text goes through the JSON
// service's Parse, which checks it.
struct IRestfulResponseJsonText : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{7D3A51C8-E6B2-4F94-A0D7-2C8E19B46F03}");

  // AnswerJson(status, the value text holds); text is taken (left empty).
  virtual void AnswerWrittenJson(int32_t status, std::string& text) = 0;

 protected:
  ~IRestfulResponseJsonText() = default;
};

// The host's handler of one REST service object.
struct IRestfulServiceHandler : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{58C1E3A9-0F7D-4B62-A9E8-C3D24B70F615}");

  // Nil detaches the service: the handler forgets every operation it was given
  // and answers no further request through them.
  virtual void SetController(IServerObject* controller) = 0;
  // The nine operations, in this order.
  virtual void SetIsAvailable(RestfulAdmission op) = 0;
  virtual void SetDoHead(RestfulVerb op) = 0;
  virtual void SetDoPost(RestfulVerb op) = 0;
  virtual void SetDoDelete(RestfulVerb op) = 0;
  virtual void SetDoPut(RestfulVerb op) = 0;
  virtual void SetDoGet(RestfulVerb op) = 0;
  virtual void SetDoPatch(RestfulVerb op) = 0;
  virtual void SetDoExtra(RestfulVerb op) = 0;
  virtual void SetDoNotify(RestfulVerb op) = 0;

 protected:
  ~IRestfulServiceHandler() = default;
};

// The published text properties of a REST service object, which the host sets
// from the query of the service address before a verb runs ("AppCode",
// "FuncCode", "qyid"; names compare without regard to case).
struct IRestfulPublished : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{0B74D2E6-9A31-4C5F-86E0-F3A18C5D27B9}");

  // false when the object publishes no property of that name.
  virtual bool SetPublishedProperty(const std::string& name, const std::string& value) = 0;
  virtual bool GetPublishedProperty(const std::string& name, std::string& value) = 0;

 protected:
  ~IRestfulPublished() = default;
};

}  // namespace ktrx

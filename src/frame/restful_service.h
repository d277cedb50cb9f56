// TRestfulService: the base of every local REST service. At construction the
// object obtains a request handler of its own from the host and hands it its nine
// operations; the host then calls one verb per request. A verb a service does not
// override answers 403 "禁止访问！". Destruction detaches the object from its
// handler.
//
//   class TRestFoo : public TRestfulService {
//    public:
//     using TRestfulService::TRestfulService;
//     void DoGet(IRestfulRequest* request, IRestfulResponse* response) override;
//   };
#pragma once

#include <string>

#include "frame/server_object.h"
#include "ktrx/error_info.h"
#include "ktrx/host/so_service.h"
#include "ktrx/restful.h"

namespace ktrx {

inline constexpr const char* kForbiddenText = "禁止访问！";

class TRestfulService : public Implements<TServerObject, IServerObject, IRestfulPublished> {
 public:
  TRestfulService() : TRestfulService(std::string()) {}
  // params: the host's creation text ("ServerName=<name>;..."). Throws when the
  // host gives no request handler.
  explicit TRestfulService(const std::string& params);
  ~TRestfulService() override;

  // The operations handed to the handler, in their order. IsAvailable answers
  // true; every verb answers AnswerMessage(403, "禁止访问！").
  virtual bool IsAvailable(IRestfulRequest* request, IRestfulResponse* response);
  virtual void DoHead(IRestfulRequest* request, IRestfulResponse* response);
  virtual void DoPost(IRestfulRequest* request, IRestfulResponse* response);
  virtual void DoDelete(IRestfulRequest* request, IRestfulResponse* response);
  virtual void DoPut(IRestfulRequest* request, IRestfulResponse* response);
  virtual void DoGet(IRestfulRequest* request, IRestfulResponse* response);
  virtual void DoPatch(IRestfulRequest* request, IRestfulResponse* response);
  virtual void DoExtra(IRestfulRequest* request, IRestfulResponse* response);
  virtual void DoNotify(IRestfulRequest* request, IRestfulResponse* response);

  bool IsDestroying() override { return being_destroyed_ || TServerObject::IsDestroying(); }

  // The published properties, set by the host from the service address's query.
  bool SetPublishedProperty(const std::string& name, const std::string& value) override;
  bool GetPublishedProperty(const std::string& name, std::string& value) override;
  const std::string& AppCode() const { return app_code_; }
  const std::string& FuncCode() const { return func_code_; }
  const std::string& Qyid() const { return qyid_; }

  IErrorInfo* ErrorInfo() const { return error_info_.get(); }
  IRestfulServiceHandler* Handler() const { return handler_.get(); }

 private:
  // Verb slot 1..8 (DoHead .. DoNotify) bound to self.
  template <int Slot>
  static void CallVerb(void* self, IRestfulRequest* request, IRestfulResponse* response);
  static bool CallIsAvailable(void* self, IRestfulRequest* request, IRestfulResponse* response);
  bool being_destroyed_ = false;
  ComPtr<IRestfulServiceHandler> handler_;
  ComPtr<IErrorInfo> error_info_;
  std::string app_code_;
  std::string func_code_;
  std::string qyid_;
};

// A JSON value from text through the host's JSON service ("{}" a new object, "[]"
// a new array); nil when the text is not JSON. Throws ServiceError when the host
// has no JSON service.
ComPtr<ISuperObject> SOServiceCallMethod(const std::string& text);

}  // namespace ktrx

// The host's request and response objects of one REST verb call, and the calling
// page they talk to.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/rest/json_value.h"
#include "ktrx/restful.h"

namespace ktrx::host {

// The page that made a request. A page may install named handlers (GetCallback)
// and an answerer for AskPage; a page with none answers nothing, at once. Every
// call and question is recorded in order.
class RestPage {
 public:
  // Answers the page's value for an event; null for none.
  using Handler = std::function<Json(const std::string& event, const Json& value)>;
  // Answers the page's reply to a question; nullopt for none.
  using Asker = std::function<std::optional<Json>(const Json& question)>;

  struct Event {
    std::string callback;  // the handler's name; "AskPage" for a question
    std::string event;     // the event name given with the call
    Json value;
  };

  // Told of every handler call as it happens (a streamed request sends it on).
  using Listener = std::function<void(const Event& event)>;

  void SetHandler(const std::string& name, Handler handler);
  void SetAsker(Asker asker);
  void SetListener(Listener listener);
  bool HasHandler(const std::string& name) const;
  Json CallHandler(const std::string& name, const std::string& event, const Json& value);
  std::optional<Json> Ask(const Json& question);
  std::vector<Event> Events() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, Handler> handlers_;
  Asker asker_;
  Listener listener_;
  std::vector<Event> events_;
};

class THostRestfulRequest : public Implements<ComObject, IRestfulRequest> {
 public:
  // body: the request's JSON value; parameters: its named texts in order.
  THostRestfulRequest(std::string verb, std::string address, std::vector<std::pair<std::string, std::string>> params,
                      Json body, Json headers = Json::object(), std::shared_ptr<RestPage> page = nullptr);

  // The server-object part (the host's request is no named service).
  void* GetModuleInstance() override { return nullptr; }
  bool IsDestroying() override { return Destroying(); }
  int32_t GetRefCount() override { return RefCount(); }
  void GetServerName(std::string& name) override { name = "RestfulRequest"; }
  intptr_t GetTag1() override { return tag1_; }
  intptr_t GetTag2() override { return tag2_; }
  void SetServerName(const std::string&) override {}
  void SetTag1(intptr_t value) override { tag1_ = value; }
  void SetTag2(intptr_t value) override { tag2_ = value; }
  int32_t ServerCall(intptr_t) override { return -1; }
  void DoNothing() override {}
  [[noreturn]] void NotImplemented() override;
  void GetClassNameW(std::string& name) override { name = "THostRestfulRequest"; }

  std::string GetRequestText() override;
  int32_t GetParamCount() override;
  std::string GetParam(const std::string& name) override;
  std::string GetParamNameAt(int32_t index) override;
  std::string GetParamValueAt(int32_t index) override;
  ComPtr<ISuperObject> GetRequestJson() override { return body_; }
  ComPtr<IRestfulCallback> GetCallback(const std::string& name) override;
  void SetParam(const std::string& name, const std::string& value) override;

  const std::shared_ptr<RestPage>& page() const { return page_; }

 private:
  std::mutex mu_;
  std::string verb_;
  std::string address_;
  std::vector<std::pair<std::string, std::string>> params_;
  ComPtr<ISuperObject> body_;
  Json headers_;
  std::shared_ptr<RestPage> page_;
  intptr_t tag1_ = 0;
  intptr_t tag2_ = 0;
};

// One answer operation as the verb made it.
struct RestAnswer {
  std::string op;  // "Answer", "AnswerText", "AnswerJson", "AnswerMessage", "AnswerFormat"
  int32_t status = 0;
  std::string text;  // the message or text; "" for Answer and AnswerJson
  friend bool operator==(const RestAnswer&, const RestAnswer&) = default;
};

class THostRestfulResponse : public Implements<ComObject, IRestfulResponse, IRestfulResponseJsonText> {
 public:
  enum class Kind { Message, Text, Json };

  explicit THostRestfulResponse(std::shared_ptr<RestPage> page = nullptr);

  ComPtr<ISuperObject> GetResponseJson() override;
  void SetResponseParam(const std::string& name, const std::string& value) override;
  void SetResponseJson(ISuperObject* value) override;
  void Answer(int32_t status) override;
  void AnswerText(int32_t status, const std::string& text) override;
  void AnswerJson(int32_t status, ISuperObject* value) override;
  void AnswerWrittenJson(int32_t status, std::string& text) override;
  void AnswerMessage(int32_t status, const std::string& message) override;
  void AnswerFormat(int32_t status, const std::string& format, const FormatArgs& args) override;
  ComPtr<ISuperObject> AskPage(ISuperObject* question) override;
  int32_t GetStatus() override;
  std::string GetMessage() override;
  bool IsSuccess() override;
  std::string GetResponseParam(const std::string& name) override;

  // A host-side answer (the handler's own failures: unknown service, exception).
  void HostAnswer(int32_t status, const std::string& message) { Record("Host", status, message, Kind::Message); }

  std::vector<RestAnswer> Answers();
  Kind kind();
  Json ResponseJson();
  std::vector<std::pair<std::string, std::string>> ResponseParams();
  // The reply a caller outside the process receives:
  //   {"status": n, "message": "...", "data": <JSON value>, "params": {...}, "events": [...]}
  // "data" is the reply's JSON value, or a text answer's text when that is JSON
  // (null otherwise); "events" lists what the verb sent the page (empty for none).
  Json Reply();
  // Reply as compact ASCII JSON text, the bytes the bridge sends.
  std::string ReplyText();

 private:
  void Record(const char* op, int32_t status, const std::string& text, Kind kind);

  std::mutex mu_;
  std::shared_ptr<RestPage> page_;
  int32_t status_ = 403;
  std::string message_ = "禁止访问！";
  Kind kind_ = Kind::Message;
  ComPtr<ISuperObject> json_;
  std::vector<std::pair<std::string, std::string>> params_;
  std::vector<RestAnswer> answers_;
};

}  // namespace ktrx::host

#include "host/rest/restful_request.h"

#include <cassert>
#include <stdexcept>

#include "util/json_text.h"

namespace ktrx::host {
namespace {

// A page handler handed to the module under one name.
class THostCallback : public Implements<ComObject, IRestfulCallback> {
 public:
  THostCallback(std::shared_ptr<RestPage> page, std::string name) : page_(std::move(page)), name_(std::move(name)) {}
  ComPtr<ISuperObject> Call(const std::string& event, ISuperObject* value) override {
    try {
      Json answer = page_->CallHandler(name_, event, JsonOf(value));
      return answer.is_null() ? nullptr : NewSuperObject(std::move(answer));
    } catch (const std::exception&) {
      return nullptr;  // a failing page answers nothing
    }
  }

 private:
  std::shared_ptr<RestPage> page_;
  std::string name_;
};

Json ParamsObject(const std::vector<std::pair<std::string, std::string>>& params) {
  Json o = Json::object();
  for (const auto& [k, v] : params) o[k] = v;
  return o;
}

}  // namespace

void RestPage::SetHandler(const std::string& name, Handler handler) {
  std::lock_guard lock(mu_);
  handlers_[name] = std::move(handler);
}

void RestPage::SetAsker(Asker asker) {
  std::lock_guard lock(mu_);
  asker_ = std::move(asker);
}

bool RestPage::HasHandler(const std::string& name) const {
  std::lock_guard lock(mu_);
  return handlers_.count(name) > 0 || listener_;
}

void RestPage::SetListener(Listener listener) {
  std::lock_guard lock(mu_);
  listener_ = std::move(listener);
}

Json RestPage::CallHandler(const std::string& name, const std::string& event, const Json& value) {
  Handler handler;
  Listener listener;
  {
    std::lock_guard lock(mu_);
    events_.push_back(Event{name, event, value});
    auto it = handlers_.find(name);
    if (it != handlers_.end()) handler = it->second;
    listener = listener_;
  }
  if (listener) listener(Event{name, event, value});
  return handler ? handler(event, value) : Json();
}

std::optional<Json> RestPage::Ask(const Json& question) {
  Asker asker;
  {
    std::lock_guard lock(mu_);
    events_.push_back(Event{"AskPage", "", question});
    asker = asker_;
  }
  if (!asker) return std::nullopt;
  return asker(question);
}

std::vector<RestPage::Event> RestPage::Events() const {
  std::lock_guard lock(mu_);
  return events_;
}

THostRestfulRequest::THostRestfulRequest(std::string verb, std::string address,
                                         std::vector<std::pair<std::string, std::string>> params, Json body,
                                         Json headers, std::shared_ptr<RestPage> page)
    : verb_(std::move(verb)),
      address_(std::move(address)),
      params_(std::move(params)),
      body_(NewSuperObject(std::move(body))),
      headers_(std::move(headers)),
      page_(page ? std::move(page) : std::make_shared<RestPage>()) {}

void THostRestfulRequest::NotImplemented() { throw std::runtime_error("not implementation!"); }

std::string THostRestfulRequest::GetRequestText() {
  std::lock_guard lock(mu_);
  Json text = Json::object();
  text["verb"] = verb_;
  text["url"] = address_;
  text["params"] = ParamsObject(params_);
  text["body"] = JsonOf(body_.get());
  text["headers"] = CompactJson(headers_);
  return CompactJson(text);
}

int32_t THostRestfulRequest::GetParamCount() {
  std::lock_guard lock(mu_);
  return static_cast<int32_t>(params_.size());
}

std::string THostRestfulRequest::GetParam(const std::string& name) {
  std::lock_guard lock(mu_);
  for (const auto& [k, v] : params_)
    if (k == name) return v;
  return {};
}

std::string THostRestfulRequest::GetParamNameAt(int32_t index) {
  std::lock_guard lock(mu_);
  return index >= 0 && static_cast<size_t>(index) < params_.size() ? params_[index].first : std::string();
}

std::string THostRestfulRequest::GetParamValueAt(int32_t index) {
  std::lock_guard lock(mu_);
  return index >= 0 && static_cast<size_t>(index) < params_.size() ? params_[index].second : std::string();
}

ComPtr<IRestfulCallback> THostRestfulRequest::GetCallback(const std::string& name) {
  if (!page_->HasHandler(name)) return nullptr;
  return MakeComAs<IRestfulCallback, THostCallback>(page_, name);
}

void THostRestfulRequest::SetParam(const std::string& name, const std::string& value) {
  std::lock_guard lock(mu_);
  for (auto& [k, v] : params_) {
    if (k == name) {
      v = value;
      return;
    }
  }
  params_.emplace_back(name, value);
}

THostRestfulResponse::THostRestfulResponse(std::shared_ptr<RestPage> page)
    : page_(page ? std::move(page) : std::make_shared<RestPage>()), json_(NewSuperObject(Json::object())) {}

ComPtr<ISuperObject> THostRestfulResponse::GetResponseJson() {
  std::lock_guard lock(mu_);
  return json_;
}

void THostRestfulResponse::SetResponseParam(const std::string& name, const std::string& value) {
  std::lock_guard lock(mu_);
  for (auto& [k, v] : params_) {
    if (k == name) {
      v = value;
      return;
    }
  }
  params_.emplace_back(name, value);
}

void THostRestfulResponse::SetResponseJson(ISuperObject* value) {
  ComPtr<ISuperObject> copy = value ? SnapshotOf(value) : NewSuperObject(Json::object());
  std::lock_guard lock(mu_);
  json_ = std::move(copy);
}

void THostRestfulResponse::Record(const char* op, int32_t status, const std::string& text, Kind kind) {
  std::lock_guard lock(mu_);
  answers_.push_back(RestAnswer{op, status, text});
  status_ = status;
  message_ = text;
  kind_ = kind;
}

void THostRestfulResponse::Answer(int32_t status) { Record("Answer", status, "", Kind::Json); }

void THostRestfulResponse::AnswerText(int32_t status, const std::string& text) {
  Record("AnswerText", status, text, Kind::Text);
}

void THostRestfulResponse::AnswerJson(int32_t status, ISuperObject* value) {
  SetResponseJson(value);
  Record("AnswerJson", status, "", Kind::Json);
}

void THostRestfulResponse::AnswerWrittenJson(int32_t status, std::string& text) {
  // The module's writer is held to this form by its tests; a debug build checks it.
  assert(CompactAsciiJson(text) == text);
  ComPtr<ISuperObject> value = NewSuperObjectFromText(std::move(text));
  text.clear();
  {
    std::lock_guard lock(mu_);
    json_ = std::move(value);
  }
  Record("AnswerJson", status, "", Kind::Json);
}

void THostRestfulResponse::AnswerMessage(int32_t status, const std::string& message) {
  Record("AnswerMessage", status, message, Kind::Message);
}

void THostRestfulResponse::AnswerFormat(int32_t status, const std::string& format, const FormatArgs& args) {
  Record("AnswerFormat", status, FormatV(format, args), Kind::Message);
}

ComPtr<ISuperObject> THostRestfulResponse::AskPage(ISuperObject* question) {
  try {
    std::optional<Json> answer = page_->Ask(JsonOf(question));
    if (!answer || answer->is_null()) return nullptr;
    return NewSuperObject(std::move(*answer));
  } catch (const std::exception&) {
    return nullptr;  // a failing page answers nothing
  }
}

int32_t THostRestfulResponse::GetStatus() {
  std::lock_guard lock(mu_);
  return status_;
}

std::string THostRestfulResponse::GetMessage() {
  std::lock_guard lock(mu_);
  return message_;
}

bool THostRestfulResponse::IsSuccess() {
  int32_t s = GetStatus();
  return s >= 200 && s <= 299;
}

std::string THostRestfulResponse::GetResponseParam(const std::string& name) {
  std::lock_guard lock(mu_);
  for (const auto& [k, v] : params_)
    if (k == name) return v;
  return {};
}

std::vector<RestAnswer> THostRestfulResponse::Answers() {
  std::lock_guard lock(mu_);
  return answers_;
}

THostRestfulResponse::Kind THostRestfulResponse::kind() {
  std::lock_guard lock(mu_);
  return kind_;
}

Json THostRestfulResponse::ResponseJson() {
  ComPtr<ISuperObject> json = GetResponseJson();
  return JsonOf(json.get());
}

std::vector<std::pair<std::string, std::string>> THostRestfulResponse::ResponseParams() {
  std::lock_guard lock(mu_);
  return params_;
}

std::string THostRestfulResponse::ReplyText() {
  ComPtr<ISuperObject> json = GetResponseJson();
  std::lock_guard lock(mu_);
  Json events = Json::array();
  for (const RestPage::Event& e : page_->Events()) {
    Json item = Json::object();
    item["callback"] = e.callback;
    if (!e.event.empty()) item["event"] = e.event;
    item["value"] = e.value;
    events.push_back(std::move(item));
  }
  // The members in their fixed order; data is spliced in as the text it already is.
  std::string out = "{\"status\":" + std::to_string(status_) + ",\"message\":" + CompactJson(Json(message_));
  out += ",\"data\":";
  if (kind_ == Kind::Text) {
    Json parsed = Json::parse(message_, nullptr, false);
    out += CompactJson(parsed.is_discarded() ? Json() : parsed);
  } else {
    AppendCompactJsonOf(out, json.get());
  }
  out += ",\"params\":";
  out += CompactJson(ParamsObject(params_));
  out += ",\"events\":";
  out += CompactJson(events);
  out += '}';
  return out;
}

Json THostRestfulResponse::Reply() { return Json::parse(ReplyText()); }

}  // namespace ktrx::host

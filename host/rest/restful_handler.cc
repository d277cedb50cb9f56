#include "host/rest/restful_handler.h"

#include <charconv>
#include <map>

#include "host/host.h"
#include "ktrx/host/restful.h"
#include "ktrx/host/servicelib.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

// Indexed by the value of RestVerb, so the order must match the enum. Slot 0 is no verb, and
// ParseRestVerb starts at 1 so that an empty text matches nothing.
constexpr const char* kVerbNames[] = {"", "HEAD", "POST", "DELETE", "PUT", "GET", "PATCH", "EXTRA", "NOTIFY"};

// Handlers by controller. The entry holds the handler until its service detaches,
// so a lookup never meets a handler that is being freed.
struct HandlerRegistry {
  std::mutex mu;
  std::map<uintptr_t, ComPtr<THostRestfulServiceHandler>> byController;
};

HandlerRegistry& Handlers() {
  static HandlerRegistry* registry = new HandlerRegistry;  // services may detach late
  return *registry;
}

// Of repeated keys the last one counts. A second handler for the same controller replaces the
// first in the map.
ComPtr<IInterface> NewHandler(const std::string& query) {
  std::string controllerText, name;
  for (const auto& [k, v] : ParseQuery(query)) {
    if (k == "Controller") controllerText = v;
    else if (k == "ControllerName") name = v;
  }
  uintptr_t controller = 0;
  auto [end, ec] = std::from_chars(controllerText.data(), controllerText.data() + controllerText.size(), controller);
  // The whole text must be one decimal number other than zero: "4096" passes, while "", "0",
  // "0x10" and "12x" give nil and register nothing.
  if (ec != std::errc() || end != controllerText.data() + controllerText.size() || controller == 0) return nullptr;
  auto handler = MakeCom<THostRestfulServiceHandler>(controller, name);
  {
    std::lock_guard lock(Handlers().mu);
    Handlers().byController[controller] = handler;
  }
  return ComPtr<IInterface>(static_cast<IInterface*>(handler.get()));
}

// "a%2Fb+c" becomes "a/b c" (2 * 16 + 15 = 47, the slash). A percent sign without two hex digits
// after it stays as it is, so "100%" comes back unchanged.
std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigitValue(s[i + 1]) >= 0 && HexDigitValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2]));
      i += 2;
    } else if (s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The REST client: each request runs in the caller's thread with a page of its
// own, so a verb may send one while its own call is running.
class THostRestfulClient : public Implements<ComObject, IRestfulService> {
 public:
  ComPtr<IRestfulResponse> Request(const std::string& verb, const std::string& address,
                                   const RestfulParams& params) override {
    auto page = std::make_shared<RestPage>();
    auto response = MakeCom<THostRestfulResponse>(page);
    try {
      RestVerb v;
      if (!ParseRestVerb(verb, v)) {
        response->HostAnswer(405, "不支持的请求方法[" + verb + "]！");
      } else {
        Json body = Json::object();
        // A name given twice keeps its last value in the body, while params still carries both.
        for (const auto& [k, value] : params) body[k] = value;
        auto request = MakeCom<THostRestfulRequest>(RestVerbName(v), address, params, std::move(body),
                                                    Json::object(), page);
        RunRestRequest(v, address, request.get(), response.get());
      }
    } catch (const std::exception& e) {
      response->HostAnswer(500, e.what());
    }
    return ComPtr<IRestfulResponse>(static_cast<IRestfulResponse*>(response.get()));
  }
};

struct Registration {
  Registration() {
    RegisterHostService("RestfulServiceHandler.svr", NewHandler);
    RegisterHostService("restful.svr", [](const std::string&) -> ComPtr<IInterface> {
      static THostRestfulClient* client = new THostRestfulClient;  // stateless, one per process
      return ComPtr<IInterface>(static_cast<IInterface*>(client));
    });
  }
} g_registration;

}  // namespace

bool ParseRestVerb(const std::string& text, RestVerb& verb) {
  for (int i = 1; i <= 8; ++i) {
    if (EqualsIgnoreCase(text, kVerbNames[i])) {
      verb = static_cast<RestVerb>(i);
      return true;
    }
  }
  return false;
}

const char* RestVerbName(RestVerb verb) { return kVerbNames[static_cast<int>(verb)]; }

// The two locks are taken one after the other, never nested. The handler's own lock is already
// free when the map's reference goes, which may be the last one.
void THostRestfulServiceHandler::SetController(IServerObject* controller) {
  if (controller) return;  // the service hands over only nil: its detaching
  {
    std::lock_guard lock(mu_);
    detached_ = true;
    admission_ = {};
    for (RestfulVerb& v : verbs_) v = {};
  }
  // Declared before the lock so that it is destroyed after it: if this was the last reference, the
  // handler is freed with the map unlocked.
  ComPtr<THostRestfulServiceHandler> drop;
  std::lock_guard lock(Handlers().mu);
  auto it = Handlers().byController.find(controller_);
  // The entry may belong to a newer handler made for the same controller number; that one has to
  // stay.
  if (it != Handlers().byController.end() && it->second.get() == this) {
    drop = std::move(it->second);
    Handlers().byController.erase(it);
  }
}

void THostRestfulServiceHandler::SetIsAvailable(RestfulAdmission op) {
  std::lock_guard lock(mu_);
  // A call that comes after detaching is ignored, or it would put back a callback into a service
  // that is going away.
  if (!detached_) admission_ = op;
}

void THostRestfulServiceHandler::SetVerb(RestVerb verb, RestfulVerb op) {
  std::lock_guard lock(mu_);
  if (!detached_) verbs_[static_cast<int>(verb)] = op;
}

bool THostRestfulServiceHandler::Attached() {
  std::lock_guard lock(mu_);
  return !detached_;
}

// The callbacks are copied under the lock and called without it, so one that sets a verb or
// detaches the service does not deadlock on mu_.
void THostRestfulServiceHandler::Dispatch(RestVerb verb, IRestfulRequest* request, THostRestfulResponse* response) {
  RestfulAdmission admission;
  RestfulVerb op;
  {
    std::lock_guard lock(mu_);
    if (detached_) {
      response->HostAnswer(410, "服务[" + controller_name_ + "]已释放！");
      return;
    }
    admission = admission_;
    op = verbs_[static_cast<int>(verb)];
  }
  try {
    // Without an admission callback the request goes on; without a callback for the verb it is
    // refused below.
    if (admission.proc && !admission.proc(admission.self, request, response)) {
      response->HostAnswer(403, "禁止访问！");
      return;
    }
    if (!op.proc) {
      response->HostAnswer(403, "禁止访问！");
      return;
    }
    op.proc(op.self, request, response);
  } catch (const std::exception& e) {
    WriteHostLogLine("ERROR", "RestfulServiceHandler", controller_name_ + "." + RestVerbName(verb) + ": " + e.what());
    response->HostAnswer(500, e.what());
  } catch (...) {
    response->HostAnswer(500, "unknown exception");
  }
}

ComPtr<THostRestfulServiceHandler> FindRestfulHandler(IInterface* service) {
  if (!service) return nullptr;
  ComPtr<IServerObject> so = QueryAs<IServerObject>(service);
  if (!so) return nullptr;
  // The map's key is the address of the IServerObject interface; another interface pointer of the
  // same object could differ and miss the entry.
  auto key = reinterpret_cast<uintptr_t>(so.get());
  std::lock_guard lock(Handlers().mu);
  auto it = Handlers().byController.find(key);
  // The answer is a counted reference taken under the lock, so the handler outlives a detach that
  // follows.
  return it == Handlers().byController.end() ? nullptr : it->second;
}

size_t AttachedRestfulHandlers() {
  std::lock_guard lock(Handlers().mu);
  return Handlers().byController.size();
}

// Splits before decoding, so an escaped & or = stays inside its value. "a=1&&b&c=x=y" gives (a,
// 1), (b, "") and (c, "x=y"): empty parts are skipped and only the first = separates.
std::vector<std::pair<std::string, std::string>> ParseQuery(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = 0;
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    if (amp == std::string::npos) amp = query.size();
    std::string_view part(query.data() + start, amp - start);
    if (!part.empty()) {
      size_t eq = part.find('=');
      if (eq == std::string_view::npos) pairs.emplace_back(PercentDecode(part), std::string());
      else pairs.emplace_back(PercentDecode(part.substr(0, eq)), PercentDecode(part.substr(eq + 1)));
    }
    start = amp + 1;
  }
  return pairs;
}

void RunRestRequest(RestVerb verb, const std::string& address, IRestfulRequest* request,
                    THostRestfulResponse* response) {
  static const std::string kScheme = "svrlib://";
  if (address.size() <= kScheme.size() || !EqualsIgnoreCase(address.substr(0, kScheme.size()), kScheme) ||
      address.find('/', kScheme.size()) == std::string::npos) {
    response->HostAnswer(400, "服务地址[" + address + "]格式错误！");
    return;
  }
  size_t q = address.find('?');
  std::string query = q == std::string::npos ? std::string() : address.substr(q + 1);
  // The host's own services are none of the module's REST services, and creating
  // one has effects of its own (a request handler for any controller the query
  // names): a request never reaches them.
  std::string library = address.substr(kScheme.size(), address.find('/', kScheme.size()) - kScheme.size());
  if (EqualsIgnoreCase(library, "servicelib")) {
    response->HostAnswer(404, "服务[" + address + "]不是REST服务！");
    return;
  }

  std::u16string wide = Utf8ToUtf16(address);
  ComPtr<IServerObject> service;
  HResult hr = SvrLibCreateService(wide.c_str(), &IServerObject::kIID, service.PutVoid());
  if (hr != kS_OK || !service) {
    std::string why = SvrLibLastError();
    if (hr == kE_InvalidArg) response->HostAnswer(400, why);
    else if (hr == kE_NoInterface) response->HostAnswer(404, "服务[" + address + "]不是REST服务！");
    else if (EndsWith(why, "不存在或尚未注册！") || EndsWith(why, "不存在！")) response->HostAnswer(404, why);
    else response->HostAnswer(500, why.empty() ? "服务[" + address + "]创建失败！" : why);
    return;
  }
  ComPtr<THostRestfulServiceHandler> handler = FindRestfulHandler(service.get());
  if (!handler) {
    response->HostAnswer(404, "服务[" + address + "]不是REST服务！");
    return;
  }
  // The properties are set before the dispatch, so the callbacks already see them. A service
  // without IRestfulPublished just skips this.
  if (ComPtr<IRestfulPublished> published = service.As<IRestfulPublished>())
    for (const auto& [name, value] : ParseQuery(query)) published->SetPublishedProperty(name, value);
  handler->Dispatch(verb, request, response);
}

}  // namespace ktrx::host

#include "host/rest/bridge.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "host/rest/restful_handler.h"
#include "ktrx/host/main_loop.h"
#include "util/encoding.h"

namespace ktrx::host {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kBodyNotAllowed = "GET和HEAD请求不能带请求内容，参数请放在服务地址的查询部分！";
constexpr const char* kNotRun = "主机正在停止，请求未执行！";

// Answers outside 200..599 cannot be a final HTTP status; they go out as 500 and
// keep their own code in the body.
int HttpStatusOf(int status) { return status >= 200 && status <= 599 ? status : 500; }

std::string NewToken() {
  unsigned char bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) throw std::runtime_error("cannot make an access token: no random bytes");
    got += static_cast<size_t>(n);
  }
  static const char* kHex = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

void WriteTokenFile(const std::string& file, const std::string& token) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write the token file " + file);
  bool ok = fchmod(fd, 0600) == 0 && write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size());
  close(fd);
  if (!ok) throw std::runtime_error("cannot write the token file " + file);
}

// Compares without stopping at the first difference.
bool SameToken(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

bool IsBlank(const std::string& s) {
  for (char c : s)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

// Deeper than any page's request: walking a JSON value recurses once per level,
// so a deeper body would overflow the stack of the thread that reads it.
constexpr int kMaxJsonDepth = 512;

// Builds a body in one pass: a member is found among its object's names through a
// hash table (the object keeps the order of the text), so the cost grows with the
// size of the body, and nesting is bounded before anything recurses.
class BodyReader : public nlohmann::json_sax<Json> {
 public:
  enum class Fault { None, Syntax, TooDeep };

  Json value;
  Fault fault = Fault::None;
  size_t position = 0;

  bool null() override { return Put(Json()); }
  bool boolean(bool v) override { return Put(Json(v)); }
  bool number_integer(number_integer_t v) override { return Put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Put(Json(v)); }
  bool string(string_t& v) override { return Put(Json(std::move(v))); }
  bool binary(binary_t& v) override { return Put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception&) override {
    if (fault == Fault::None) fault = Fault::Syntax;
    position = at;
    return false;
  }

 private:
  struct Open_ {
    Json* container;
    std::unordered_map<std::string, size_t> names;  // member name -> index, for objects
  };
  using Members = std::vector<std::pair<const std::string, Json>>;

  // Places v in the open container (or as the whole value); answers where it went.
  Json* Place(Json v) {
    if (open_.empty()) {
      value = std::move(v);
      return &value;
    }
    Open_& top = open_.back();
    if (top.container->is_array()) {
      top.container->push_back(std::move(v));
      return &top.container->back();
    }
    Members& members = top.container->get_ref<Json::object_t&>();
    auto [it, fresh] = top.names.emplace(key_, members.size());
    if (!fresh) {  // a repeated name: the later value counts, as in a parse
      members[it->second].second = std::move(v);
      return &members[it->second].second;
    }
    members.emplace_back(key_, std::move(v));
    return &members.back().second;
  }
  bool Put(Json v) {
    Place(std::move(v));
    return true;
  }
  bool Open(Json container) {
    if (open_.size() >= static_cast<size_t>(kMaxJsonDepth)) {
      fault = Fault::TooDeep;
      return false;
    }
    Json* placed = Place(std::move(container));
    open_.push_back(Open_{placed, {}});
    return true;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }

  std::vector<Open_> open_;
  std::string key_;
};

size_t SettingNumber(const std::string& root, const std::string& key, size_t def) {
  std::string text = IniFile::Load(root + "host.ini").Read("Host", key, "");
  if (text.empty()) return def;
  try {
    size_t used = 0;
    unsigned long long v = std::stoull(text, &used);
    return used == text.size() ? static_cast<size_t>(v) : def;
  } catch (const std::exception&) {
    return def;
  }
}

void SetReply(httplib::Response& res, const BridgeReply& reply) {
  res.status = reply.httpStatus;
  res.set_content(reply.body, kJsonType);
}

}  // namespace

BridgeOptions BridgeOptions::FromSettings(const std::string& root) {
  BridgeOptions o;
  o.root = root;
  if (!o.root.empty() && o.root.back() != '/') o.root += '/';
  o.port = static_cast<int>(SettingNumber(o.root, "Port", kDefaultPort));
  o.maxRequestBytes = SettingNumber(o.root, "MaxRequestBytes", kDefaultMaxRequestBytes);
  o.threads = static_cast<int>(SettingNumber(o.root, "Threads", 16));
  if (o.threads < 2) o.threads = 2;
  return o;
}

BridgeReply HostReply(int status, const std::string& message) {
  auto response = MakeCom<THostRestfulResponse>();
  response->HostAnswer(status, message);
  return BridgeReply{HttpStatusOf(status), CompactJson(response->Reply())};
}

bool PrepareRestCall(const std::string& verb, const std::string& address, const std::string& body,
                     const Json& headers, std::shared_ptr<RestPage> page, RestCall& call, BridgeReply& refused) {
  RestVerb v;
  if (!ParseRestVerb(verb, v)) {
    refused = HostReply(405, "不支持的请求方法[" + verb + "]！");
    return false;
  }
  Json json = Json::object();
  if (!IsBlank(body)) {
    BodyReader reader;
    if (!Json::sax_parse(body, &reader) || reader.fault != BodyReader::Fault::None) {
      if (reader.fault == BodyReader::Fault::TooDeep)
        refused = HostReply(400, "请求内容的嵌套超过" + std::to_string(kMaxJsonDepth) + "层的限制！");
      else
        refused = HostReply(400, "请求内容不是有效的JSON（第" + std::to_string(reader.position) + "个字节处）！");
      return false;
    }
    if (!reader.value.is_object()) {
      refused = HostReply(400, "请求内容必须是一个JSON对象！");
      return false;
    }
    json = std::move(reader.value);
  }
  // The query's pairs first, then the body's members; a member replaces the pair
  // of its name.
  size_t q = address.find('?');
  std::vector<std::pair<std::string, std::string>> params =
      q == std::string::npos ? std::vector<std::pair<std::string, std::string>>() : ParseQuery(address.substr(q + 1));
  std::unordered_map<std::string, size_t> at;
  for (size_t i = 0; i < params.size(); ++i) at.emplace(params[i].first, i);
  for (auto it = json.begin(); it != json.end(); ++it) {
    std::string text = JsonAsText(it.value());
    if (auto found = at.find(it.key()); found != at.end()) {
      params[found->second].second = std::move(text);
    } else {
      at.emplace(it.key(), params.size());
      params.emplace_back(it.key(), std::move(text));
    }
  }
  if (!page) page = std::make_shared<RestPage>();
  call.verb = v;
  call.address = address;
  call.page = page;
  call.request =
      MakeCom<THostRestfulRequest>(RestVerbName(v), address, std::move(params), std::move(json), headers, page);
  call.response = MakeCom<THostRestfulResponse>(page);
  return true;
}

void RestCall::Run() { RunRestRequest(verb, address, request.get(), response.get()); }

BridgeReply RestCall::Reply() { return BridgeReply{HttpStatusOf(response->GetStatus()), CompactJson(response->Reply())}; }

BridgeReply HandleRestCall(const std::string& verb, const std::string& address, const std::string& body,
                           const Json& headers) {
  RestCall call;
  BridgeReply refused;
  if (!PrepareRestCall(verb, address, body, headers, nullptr, call, refused)) return refused;
  call.Run();
  return call.Reply();
}

RestBridge::RestBridge(BridgeOptions options) : options_(std::move(options)), server_(new httplib::Server) {
  if (!options_.root.empty() && options_.root.back() != '/') options_.root += '/';
  size_t threads = static_cast<size_t>(options_.threads < 2 ? 2 : options_.threads);
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server_->set_payload_max_length(options_.maxRequestBytes);
  // An idle keep-alive connection holds a worker: it gives it back (and notices a
  // stop) within a second. A busy one stays open, so clients do not reconnect
  // every few requests (reconnect bursts overflow the small listen backlog).
  server_->set_keep_alive_timeout(1);
  server_->set_keep_alive_max_count(10000);
  server_->set_tcp_nodelay(true);
  // httplib's default also sets SO_REUSEPORT, which lets a second host bind the
  // same port and take a share of the connections: only SO_REUSEADDR (a restart
  // need not wait for old connections), so a taken port fails to bind.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (SameToken(req.get_header_value(kTokenHeader), token_) && !token_.empty())
      return httplib::Server::HandlerResponse::Unhandled;
    SetReply(res, HostReply(401, "缺少访问令牌或令牌错误！"));
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });

  auto serve = [](const httplib::Request& req, httplib::Response& res) {
    try {
      if ((req.method == "GET" || req.method == "HEAD") &&
          (req.has_header("Transfer-Encoding") ||
           (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0"))) {
        SetReply(res, HostReply(400, kBodyNotAllowed));
        res.set_header("Connection", "close");
        return;
      }
      std::string verb = req.method;
      if (req.method == "POST" && req.has_header(kVerbHeader)) verb = req.get_header_value(kVerbHeader);
      std::string address = "svrlib://" + req.matches[1].str() + "/" + req.matches[2].str();
      if (size_t q = req.target.find('?'); q != std::string::npos) address += req.target.substr(q);
      Json headers = Json::object();
      for (const auto& [name, value] : req.headers)
        if (!EqualsIgnoreCase(name, kTokenHeader)) headers[name] = value;
      RestCall call;
      BridgeReply reply;
      if (PrepareRestCall(verb, address, req.body, headers, nullptr, call, reply)) {
        std::string error;
        reply = MainLoopSend([&] { call.Run(); }, &error) ? call.Reply() : HostReply(503, kNotRun);
      }
      SetReply(res, reply);
    } catch (const std::exception& e) {
      WriteHostLogLine("ERROR", "ktrx-host", std::string("request failed: ") + e.what());
      SetReply(res, HostReply(500, e.what()));
    }
  };
  const std::string pattern = R"(/([^/]+)/([^/]+))";
  server_->Get(pattern, serve);
  server_->Post(pattern, serve);
  server_->Put(pattern, serve);
  server_->Delete(pattern, serve);
  server_->Patch(pattern, serve);

  // Answers httplib gives itself (no route, body too large, unreadable request)
  // get the same JSON form.
  server_->set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request& req,
                                                                        httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    if (res.status == 413) {
      SetReply(res, HostReply(413, "请求内容超过" + std::to_string(options_.maxRequestBytes) + "字节的限制！"));
    } else if (res.status == 404) {
      SetReply(res, HostReply(404, "未知的服务地址[" + req.path + "]！"));
    } else {
      SetReply(res, HostReply(res.status, "请求无法处理！"));
    }
    return httplib::Server::HandlerResponse::Handled;
  }));
  server_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    SetReply(res, HostReply(500, "请求处理异常！"));
  });
}

RestBridge::~RestBridge() {
  Stop();
}

std::string RestBridge::TokenFile() const { return options_.root + kTokenFileName; }

void RestBridge::Bind() {
  std::string token = NewToken();
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind 127.0.0.1 to a free port");
  } else {
    if (!server_->bind_to_port("127.0.0.1", options_.port))
      throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(options_.port));
    port_ = options_.port;
  }
  // Only once the port is ours: a start that fails leaves a running host's token.
  WriteTokenFile(TokenFile(), token);
  token_ = std::move(token);
}

void RestBridge::Serve() {
  if (!stopped_) server_->listen_after_bind();
  std::error_code ec;
  std::filesystem::remove(TokenFile(), ec);
}

void RestBridge::Stop() {
  stopped_ = true;
  if (server_) server_->stop();
}

}  // namespace ktrx::host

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

#include "host/host.h"
#include "host/rest/restful_handler.h"
#include "util/encoding.h"

namespace ktrx::host {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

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

// Deeper than any page's request: reading a JSON value recurses once per level,
// so a deeper body would overflow the stack of the thread that serves it.
constexpr int kMaxJsonDepth = 512;

bool NestedTooDeep(const std::string& text) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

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
  Json reply = Json::object();
  reply["status"] = status;
  reply["message"] = message;
  return BridgeReply{HttpStatusOf(status), CompactJson(reply)};
}

BridgeReply HandleRestCall(const std::string& verb, const std::string& address, const std::string& body,
                           const Json& headers) {
  RestVerb v;
  if (!ParseRestVerb(verb, v)) return HostReply(405, "不支持的请求方法[" + verb + "]！");
  Json json = Json::object();
  if (!IsBlank(body)) {
    if (NestedTooDeep(body))
      return HostReply(400, "请求内容的嵌套超过" + std::to_string(kMaxJsonDepth) + "层的限制！");
    try {
      json = Json::parse(body);
    } catch (const Json::exception& e) {
      return HostReply(400, std::string("请求内容不是有效的JSON：") + e.what());
    }
  }
  std::vector<std::pair<std::string, std::string>> params;
  if (json.is_object())
    for (auto it = json.begin(); it != json.end(); ++it) params.emplace_back(it.key(), JsonAsText(it.value()));
  auto page = std::make_shared<RestPage>();
  auto request = MakeCom<THostRestfulRequest>(RestVerbName(v), address, std::move(params), std::move(json), headers,
                                              page);
  auto response = MakeCom<THostRestfulResponse>(page);
  RunRestRequest(v, address, request.get(), response.get());
  return BridgeReply{HttpStatusOf(response->GetStatus()), CompactJson(response->Reply())};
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
      std::string verb = req.method;
      if (req.method == "POST" && req.has_header(kVerbHeader)) verb = req.get_header_value(kVerbHeader);
      std::string address = "svrlib://" + req.matches[1].str() + "/" + req.matches[2].str();
      if (size_t q = req.target.find('?'); q != std::string::npos) address += req.target.substr(q);
      Json headers = Json::object();
      for (const auto& [name, value] : req.headers)
        if (!EqualsIgnoreCase(name, kTokenHeader)) headers[name] = value;
      SetReply(res, HandleRestCall(verb, address, req.body, headers));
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

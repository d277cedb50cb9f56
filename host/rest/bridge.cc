#include "host/rest/bridge.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "host/host.h"
#include "host/rest/http_front.h"
#include "host/rest/restful_handler.h"
#include "ktrx/host/main_loop.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kBodyNotAllowed = "GET和HEAD请求不能带请求内容，参数请放在服务地址的查询部分！";
constexpr const char* kNotRun = "主机正在停止，请求未执行！";

// Answers outside 200..599 cannot be a final HTTP status; they go out as 500 and
// keep their own code in the body.
int HttpStatusOf(int status) { return status >= 200 && status <= 599 ? status : 500; }

std::string RandomHex(size_t count) {
  unsigned char bytes[64];
  size_t got = 0;
  while (got < count) {
    ssize_t n = getrandom(bytes + got, count - got, 0);
    if (n < 0) throw std::runtime_error("cannot make an access token: no random bytes");
    got += static_cast<size_t>(n);
  }
  static const char* kHex = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

// Writes a new regular file next to the token's path and renames it there: what
// stands at the path is never opened or followed. Something other than a regular
// file there (a FIFO, a folder, a link) is refused.
void WriteTokenFile(const std::string& file, const std::string& token) {
  struct stat st {};
  if (lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw std::runtime_error(file + " exists and is no regular file: remove it first");
  std::string temp = file + "." + RandomHex(8) + ".new";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write the token file " + file);
  bool ok = fchmod(fd, 0600) == 0 && write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size());
  close(fd);
  if (!ok || rename(temp.c_str(), file.c_str()) != 0) {
    unlink(temp.c_str());
    throw std::runtime_error("cannot write the token file " + file);
  }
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

// A [Host] setting of host.ini within lo..hi; def when it is not set.
long long Setting(const IniFile& ini, const std::string& key, long long def, long long lo, long long hi) {
  std::string text = ini.Read("Host", key, "");
  if (text.empty()) return def;
  long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
    throw std::runtime_error("host.ini: [Host] " + key + "=" + text + " is not a number from " + std::to_string(lo) +
                             " to " + std::to_string(hi));
  return v;
}

// One whole reply of the bridge.
void Send(HttpExchange& x, const BridgeReply& reply, const HttpHeaders& headers = {}) {
  x.Reply(reply.httpStatus, kJsonType, reply.body, headers);
}

constexpr const char* kServiceMethods = "GET, HEAD, POST, PUT, DELETE, PATCH";

// The headers that go with a host-made answer of that status.
HttpHeaders HostHeaders(int status, const std::string& allow = kServiceMethods) {
  if (status == 401) return {{"WWW-Authenticate", std::string("KtrxToken header=\"") + kTokenHeader + "\""}};
  if (status == 405) return {{"Allow", allow}};
  return {};
}

void SendHost(HttpExchange& x, int status, const std::string& message, const std::string& allow = kServiceMethods) {
  Send(x, HostReply(status, message), HostHeaders(status, allow));
}

// The service address's path decoded once, strictly: every "%" starts two hex
// digits, the result is valid UTF-8 without control characters, and it is
// "/<library>/<Name>" with two plain names. False when it is not.
bool DecodeServicePath(const std::string& path, std::string& library, std::string& name) {
  std::string decoded;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      decoded += path[i];
      continue;
    }
    if (i + 2 >= path.size()) return false;
    int hi = HexDigitValue(path[i + 1]), lo = HexDigitValue(path[i + 2]);
    if (hi < 0 || lo < 0) return false;
    decoded += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  if (!IsValidUtf8(decoded)) return false;
  for (unsigned char c : decoded)
    if (c < 32 || c == 127 || c == '?' || c == '#' || c == '%' || c == '\\') return false;
  if (decoded.size() < 4 || decoded[0] != '/') return false;
  size_t slash = decoded.find('/', 1);
  if (slash == std::string::npos || decoded.find('/', slash + 1) != std::string::npos) return false;
  library = decoded.substr(1, slash - 1);
  name = decoded.substr(slash + 1);
  auto plain = [](const std::string& part) { return !part.empty() && part != "." && part != ".."; };
  return plain(library) && plain(name);
}

bool WantsStream(const HttpRequest& req) {
  const std::string* accept = req.Header("Accept");
  return accept && AsciiLower(*accept).find("text/event-stream") != std::string::npos;
}

std::string EventName(const std::string& name) {
  std::string out;
  for (char c : name) out += c == '\r' || c == '\n' ? ' ' : c;
  return out.empty() ? "event" : out;
}

std::string FrameOfText(const std::string& event, const std::string& compactJson) {
  return "event: " + EventName(event) + "\ndata: " + compactJson + "\n\n";
}

std::string Frame(const std::string& event, const Json& data) { return FrameOfText(event, CompactJson(data)); }

}  // namespace

BridgeOptions BridgeOptions::FromSettings(const std::string& root) {
  BridgeOptions o;
  o.root = root;
  if (!o.root.empty() && o.root.back() != '/') o.root += '/';
  IniFile ini = IniFile::Load(o.root + "host.ini");
  o.port = static_cast<int>(Setting(ini, "Port", kDefaultPort, 0, 65535));
  o.maxRequestBytes =
      static_cast<size_t>(Setting(ini, "MaxRequestBytes", kDefaultMaxRequestBytes, 1024, 1024LL * 1024 * 1024));
  o.threads = static_cast<int>(Setting(ini, "Threads", 16, 2, 256));
  o.askTimeoutSeconds = static_cast<int>(Setting(ini, "AskTimeoutSeconds", 300, 1, 86400));
  o.readTimeoutSeconds = static_cast<int>(Setting(ini, "ReadTimeoutSeconds", 10, 1, 3600));
  o.idleTimeoutSeconds = static_cast<int>(Setting(ini, "IdleTimeoutSeconds", 5, 1, 3600));
  return o;
}

// One streamed request: what the verb sends the page goes out as it happens; a
// question waits for its answer at the answer address.
class LiveRequest {
 public:
  explicit LiveRequest(std::string id) : id_(std::move(id)) {}
  const std::string& id() const { return id_; }

  void Push(std::string frame) {
    std::lock_guard lock(mu_);
    frames_.push_back(std::move(frame));
    cv_.notify_all();
  }

  // On the main loop: sends the question and waits for its answer, nullopt after
  // the time-out, when the page has gone or the host stops.
  std::optional<Json> Ask(const Json& question, int timeoutSeconds) {
    std::unique_lock lock(mu_);
    int number = ++asked_;
    if (gone_ || cancelled_) return std::nullopt;
    Json data = Json::object();
    data["request"] = id_;
    data["question"] = number;
    data["value"] = question;
    frames_.push_back(Frame("ask", data));
    cv_.notify_all();
    waiting_[number] = std::nullopt;
    cv_.wait_for(lock, std::chrono::seconds(timeoutSeconds),
                 [&] { return gone_ || cancelled_ || waiting_[number].has_value(); });
    std::optional<Json> answer = std::move(waiting_[number]);
    waiting_.erase(number);
    return answer;
  }

  // From the answer address: false when no such question waits.
  bool Answer(int number, Json answer) {
    std::lock_guard lock(mu_);
    auto it = waiting_.find(number);
    if (it == waiting_.end() || it->second.has_value()) return false;
    it->second = std::move(answer);
    cv_.notify_all();
    return true;
  }

  void Finish() {
    std::lock_guard lock(mu_);
    done_ = true;
    cv_.notify_all();
  }
  void Gone() {
    std::lock_guard lock(mu_);
    gone_ = true;
    cv_.notify_all();
  }
  void Cancel() {
    std::lock_guard lock(mu_);
    cancelled_ = true;
    cv_.notify_all();
  }

  // The HTTP side: waits for frames or the end; false once the verb has ended and
  // every frame has been taken.
  bool Take(std::deque<std::string>& out) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return done_ || !frames_.empty(); });
    out.swap(frames_);
    return !(done_ && out.empty());
  }

 private:
  const std::string id_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> frames_;
  std::map<int, std::optional<Json>> waiting_;
  int asked_ = 0;
  bool done_ = false;
  bool gone_ = false;
  bool cancelled_ = false;
};

BridgeReply HostReply(int status, const std::string& message) {
  auto response = MakeCom<THostRestfulResponse>();
  response->HostAnswer(status, message);
  return BridgeReply{HttpStatusOf(status), response->ReplyText()};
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

BridgeReply RestCall::Reply() { return BridgeReply{HttpStatusOf(response->GetStatus()), response->ReplyText()}; }

BridgeReply HandleRestCall(const std::string& verb, const std::string& address, const std::string& body,
                           const Json& headers) {
  RestCall call;
  BridgeReply refused;
  if (!PrepareRestCall(verb, address, body, headers, nullptr, call, refused)) return refused;
  call.Run();
  return call.Reply();
}

RestBridge::RestBridge(BridgeOptions options) : options_(std::move(options)) {
  if (!options_.root.empty() && options_.root.back() != '/') options_.root += '/';
  HttpLimits limits;
  limits.maxBodyBytes = options_.maxRequestBytes;
  limits.workers = options_.threads < 2 ? 2 : options_.threads;
  limits.headTimeoutMs = limits.bodyTimeoutMs = options_.readTimeoutSeconds * 1000;
  limits.idleTimeoutMs = options_.idleTimeoutSeconds * 1000;
  limits.writeTimeoutMs = options_.readTimeoutSeconds * 1000;
  front_ = std::make_unique<HttpFront>(
      limits,
      // The token is checked once the head is read (its size and count bounded),
      // before any body is read.
      [this](const HttpRequest& head) -> std::pair<int, std::string> {
        const std::string* token = head.Header(kTokenHeader);
        if (!token_.empty() && token && SameToken(*token, token_)) return {0, ""};
        return {401, "缺少访问令牌或令牌错误！"};
      },
      [this](const HttpRequest& req, HttpExchange& x) { Handle(req, x); },
      [](int status, const std::string& message) {
        return HttpFront::Made{kJsonType, HostReply(status, message).body, HostHeaders(status)};
      });
  front_->SetDirect([this](std::shared_ptr<HttpFront::Pending>& pending) { Direct(pending); });
}

RestBridge::~RestBridge() { Stop(); }

std::string RestBridge::TokenFile() const { return options_.root + kTokenFileName; }

void RestBridge::Bind() {
  std::string token = RandomHex(32);
  port_ = front_->Bind(options_.port);
  // Only once the port is ours: a start that fails leaves a running host's token.
  WriteTokenFile(TokenFile(), token);
  token_ = std::move(token);
}

void RestBridge::Serve() {
  if (!stopped_) front_->Serve();
  std::error_code ec;
  std::filesystem::remove(TokenFile(), ec);
}

void RestBridge::Stop() {
  stopped_ = true;
  {
    std::lock_guard lock(lives_mu_);
    for (auto& [id, weak] : lives_)
      if (auto live = weak.lock()) live->Cancel();
  }
  if (front_) front_->Stop();
}

namespace {

// A service request (not the answer address): its call made ready, or false with
// the host's own answer (an unknown address or method, a GET's body, a body that is
// no JSON object).
bool Route(const HttpRequest& req, RestCall& call, BridgeReply& refused, HttpHeaders& refusedHeaders) {
  auto refuse = [&](int status, const std::string& message) {
    refused = HostReply(status, message);
    refusedHeaders = HostHeaders(status);
    return false;
  };
  std::string path = req.Path();
  std::string library, name;
  if (!DecodeServicePath(path, library, name)) {
    // Two names that decode strictly are a service address; anything else names none.
    if (path.find('%') != std::string::npos) return refuse(400, "服务地址编码错误！");
    return refuse(404, "未知的服务地址！");
  }
  static const char* kMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH"};
  bool known = false;
  for (const char* m : kMethods) known = known || req.method == m;
  if (!known) return refuse(405, "不支持的请求方法[" + req.method + "]！");
  if ((req.method == "GET" || req.method == "HEAD") && req.declaredBody) return refuse(400, kBodyNotAllowed);

  std::string verb = req.method;
  if (const std::string* v = req.Header(kVerbHeader); v && req.method == "POST") verb = *v;
  std::string address = "svrlib://" + library + "/" + name;
  if (std::string query = req.Query(); !query.empty()) address += "?" + query;
  Json headers = Json::object();
  for (const auto& [k, v] : req.headers)
    if (!EqualsIgnoreCase(k, kTokenHeader)) headers[k] = v;
  if (PrepareRestCall(verb, address, req.body, headers, nullptr, call, refused)) return true;
  refusedHeaders = HostHeaders(refused.httpStatus);
  return false;
}

void LogFailure(const std::exception& e) {
  WriteHostLogLine("ERROR", "ktrx-host", std::string("request failed: ") + e.what());
}

// A request the reactor handed straight to the main loop: the loop runs its verb and
// sends the reply itself. Dropped unrun (the loop stopped), it answers 503.
struct LoopCall : std::enable_shared_from_this<LoopCall> {
  std::shared_ptr<HttpFront::Pending> pending;
  RestCall call;

  void Reply(const BridgeReply& reply, const HttpHeaders& headers = {}) {
    // While requests wait for the loop, a worker sends this reply and frees the call.
    if (MainLoopIsLoopThread() && MainLoopQueued() > 0)
      pending->ReplyByWorker(reply.httpStatus, kJsonType, reply.body, headers, shared_from_this());
    else
      pending->Reply(reply.httpStatus, kJsonType, reply.body, headers);
  }
  void Run() {
    try {
      call.Run();
      Reply(call.Reply());
    } catch (const std::exception& e) {
      LogFailure(e);
      Reply(HostReply(500, "请求处理异常！"));
    }
  }
  ~LoopCall() {
    if (pending && !pending->answered()) {
      BridgeReply reply = HostReply(503, kNotRun);
      pending->Reply(reply.httpStatus, kJsonType, reply.body);
    }
  }
};

}  // namespace

void RestBridge::Handle(const HttpRequest& req, HttpExchange& x) {
  try {
    if (req.Path() == kAnswerPath) {
      if (req.method != "POST") return SendHost(x, 405, "回答地址只接受POST请求！", "POST");
      return Answer(req, x);
    }
    RestCall call;
    BridgeReply refused;
    HttpHeaders headers;
    if (!Route(req, call, refused, headers)) return Send(x, refused, headers);
    if (WantsStream(req)) return Stream(std::move(call), x);
    std::string error;
    if (!MainLoopSend([&] { call.Run(); }, &error)) return SendHost(x, 503, kNotRun);
    Send(x, call.Reply());
  } catch (const std::exception& e) {
    LogFailure(e);
    SendHost(x, 500, "请求处理异常！");
  }
}

// On the reactor: a plain request with a small body goes straight to the main loop,
// which answers it; the answer address and streams stay with the workers (they wait).
void RestBridge::Direct(std::shared_ptr<HttpFront::Pending>& pending) {
  const HttpRequest& req = pending->request();
  if (req.Path() == kAnswerPath || WantsStream(req)) return;
  auto job = std::make_shared<LoopCall>();
  job->pending = std::move(pending);
  try {
    BridgeReply refused;
    HttpHeaders headers;
    if (!Route(req, job->call, refused, headers)) return job->Reply(refused, headers);
  } catch (const std::exception& e) {
    LogFailure(e);
    return job->Reply(HostReply(500, "请求处理异常！"));
  }
  // Refused (the loop has stopped): the job answers 503 as it goes.
  MainLoopPost([job] { job->Run(); });
}

void RestBridge::Stream(RestCall call, HttpExchange& x) {
  auto live = std::make_shared<LiveRequest>(RandomHex(16));
  {
    std::lock_guard lock(lives_mu_);
    lives_[live->id()] = live;
  }
  struct Unlist {
    RestBridge* self;
    std::string id;
    ~Unlist() {
      std::lock_guard lock(self->lives_mu_);
      self->lives_.erase(id);
    }
  } unlist{this, live->id()};
  if (stopped_) live->Cancel();

  int timeout = options_.askTimeoutSeconds;
  call.page->SetListener([live](const RestPage::Event& e) {
    Json data = Json::object();
    data["callback"] = e.callback;
    data["event"] = e.event;
    data["value"] = e.value;
    live->Push(Frame(e.event.empty() ? e.callback : e.event, data));
  });
  call.page->SetAsker([live, timeout](const Json& question) { return live->Ask(question, timeout); });

  auto shared = std::make_shared<RestCall>(std::move(call));
  bool writing = x.BeginStream(200, "text/event-stream; charset=utf-8");
  // The task owns what the verb uses: it may end after the page has gone.
  if (!MainLoopPost([shared, live] {
        struct Finish {
          LiveRequest* live;
          ~Finish() { live->Finish(); }
        } finish{live.get()};
        shared->Run();
      })) {
    if (writing) x.Write(FrameOfText("reply", HostReply(503, kNotRun).body));
    return;
  }
  std::deque<std::string> frames;
  while (live->Take(frames)) {
    for (const std::string& f : frames) {
      if (writing && !x.Write(f)) {
        writing = false;
        live->Gone();  // questions answer empty at once from now on
      }
    }
    frames.clear();
  }
  if (writing) x.Write(FrameOfText("reply", shared->response->ReplyText()));
}

void RestBridge::Answer(const HttpRequest& req, HttpExchange& x) {
  BodyReader reader;
  if (req.body.empty() || !Json::sax_parse(req.body, &reader) || reader.fault != BodyReader::Fault::None ||
      !reader.value.is_object())
    return SendHost(x, 400, "回答必须是一个JSON对象：{\"request\":…,\"question\":…,\"answer\":…}！");
  const Json& body = reader.value;
  auto request = body.find("request");
  auto question = body.find("question");
  auto answer = body.find("answer");
  if (request == body.end() || !request->is_string() || question == body.end() || !question->is_number_integer() ||
      answer == body.end())
    return SendHost(x, 400, "回答缺少request、question或answer！");
  std::shared_ptr<LiveRequest> live;
  {
    std::lock_guard lock(lives_mu_);
    auto it = lives_.find(request->get<std::string>());
    if (it != lives_.end()) live = it->second.lock();
  }
  if (!live || !live->Answer(question->get<int>(), *answer))
    return SendHost(x, 404, "没有等待回答的问题！");
  SendHost(x, 200, "处理成功！");
}

}  // namespace ktrx::host

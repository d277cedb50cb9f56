#include "host/testing/remote_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "util/base64.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx::testing {
namespace {

// ---- certificates made at test time --------------------------------------

struct KeyCert {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

EVP_PKEY* NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("test certificate: key generation failed");
  return key;
}

void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("test certificate: bad extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for key, signed by issuer (itself when issuer is empty).
X509* MakeCert(EVP_PKEY* key, const char* cn, long serial, const KeyCert* issuer, bool ca) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509* issuerCert = issuer ? issuer->cert : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
  if (ca) {
    AddExt(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExt(cert, issuerCert, NID_basic_constraints, "CA:FALSE");
    AddExt(cert, issuerCert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    AddExt(cert, issuerCert, NID_ext_key_usage, "serverAuth");
  }
  if (!X509_sign(cert, issuer ? issuer->key : key, EVP_sha256()))
    throw std::runtime_error("test certificate: signing failed");
  return cert;
}

struct Certificates {
  KeyCert ca, trusted, untrusted;
  std::string caFile;

  Certificates() {
    ca.key = NewKey();
    ca.cert = MakeCert(ca.key, "ktrx test CA", 1, nullptr, true);
    trusted.key = NewKey();
    trusted.cert = MakeCert(trusted.key, "127.0.0.1", 2, &ca, false);
    untrusted.key = NewKey();
    untrusted.cert = MakeCert(untrusted.key, "127.0.0.1", 3, nullptr, false);
    caFile = (std::filesystem::temp_directory_path() / ("ktrx-test-ca-" + std::to_string(getpid()) + ".pem")).string();
    FILE* f = std::fopen(caFile.c_str(), "w");
    if (!f || !PEM_write_X509(f, ca.cert)) throw std::runtime_error("test certificate: cannot write " + caFile);
    std::fclose(f);
  }
  ~Certificates() {
    std::remove(caFile.c_str());
    for (KeyCert* kc : {&ca, &trusted, &untrusted}) {
      X509_free(kc->cert);
      EVP_PKEY_free(kc->key);
    }
  }
};

Certificates& Certs() {
  static Certificates certs;
  return certs;
}

std::string FirstValue(const std::multimap<std::string, std::string>& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}
std::string FirstHeader(const httplib::Headers& m, const std::string& key) {
  auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

}  // namespace

std::string ReceivedRequest::Header(const std::string& name) const { return FirstHeader(headers, name); }
std::string ReceivedRequest::Param(const std::string& name) const { return FirstValue(params, name); }

std::string TestCaFile() { return Certs().caFile; }

// ---- RemoteServer -------------------------------------------------------------

RemoteServer::RemoteServer(Tls tls) : tls_(tls != Tls::kNone) {
  if (tls == Tls::kNone) {
    server_ = std::make_unique<httplib::Server>();
  } else {
    const KeyCert& kc = tls == Tls::kTrusted ? Certs().trusted : Certs().untrusted;
    auto ssl = std::make_unique<httplib::SSLServer>(kc.cert, kc.key);
    if (!ssl->is_valid()) throw std::runtime_error("RemoteServer: TLS set-up failed");
    server_ = std::move(ssl);
  }
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Dispatch(req, res); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Delete(".*", handler);
  server_->Patch(".*", handler);
  server_->Options(".*", handler);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("RemoteServer: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only ends a server that is already listening.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RemoteServer::~RemoteServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string RemoteServer::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void RemoteServer::On(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mu_);
  scripts_[{method, path}] = std::move(handler);
}

void RemoteServer::Reply(const std::string& method, const std::string& path, int status, std::string body,
                         std::string contentType) {
  On(method, path, [status, body = std::move(body), contentType = std::move(contentType)](
                       const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, contentType.c_str());
  });
}

void RemoteServer::Dispatch(const httplib::Request& req, httplib::Response& res) {
  ReceivedRequest r{req.method, req.path, req.target, req.body, req.headers, req.params};
  Handler handler;
  {
    std::lock_guard lock(mu_);
    received_.push_back(std::move(r));
    // HEAD is answered by the GET script (the server drops the body).
    std::string method = req.method == "HEAD" ? "GET" : req.method;
    auto it = scripts_.find({method, req.path});
    if (it == scripts_.end()) it = scripts_.find({"*", req.path});
    if (it != scripts_.end()) handler = it->second;
  }
  if (!handler) {
    res.status = 404;
    res.set_content("no script", "text/plain");
    return;
  }
  handler(req, res);
}

std::vector<ReceivedRequest> RemoteServer::Received() const {
  std::lock_guard lock(mu_);
  return received_;
}

std::vector<ReceivedRequest> RemoteServer::Received(const std::string& path) const {
  std::lock_guard lock(mu_);
  std::vector<ReceivedRequest> out;
  for (const auto& r : received_)
    if (r.path == path) out.push_back(r);
  return out;
}

ReceivedRequest RemoteServer::Last() const {
  std::lock_guard lock(mu_);
  if (received_.empty()) throw std::runtime_error("RemoteServer: no request received");
  return received_.back();
}

size_t RemoteServer::Count() const {
  std::lock_guard lock(mu_);
  return received_.size();
}

void RemoteServer::ClearReceived() {
  std::lock_guard lock(mu_);
  received_.clear();
}

// ---- sockets ---------------------------------------------------------------

namespace {

int ListenLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

int ConnectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Copies bytes both ways until either side closes or stop is set.
void Relay(int a, int b, const std::atomic<bool>& stop) {
  char buf[16384];
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (!stop) {
    int n = ::poll(fds, 2, 100);
    if (n < 0) return;
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::recv(fds[i].fd, buf, sizeof buf, 0);
      if (got <= 0 || !SendAll(fds[1 - i].fd, std::string(buf, static_cast<size_t>(got)))) return;
    }
  }
}

// "host:port" to a loopback port; 0 when the host is not loopback.
int LoopbackPort(const std::string& hostPort) {
  size_t colon = hostPort.rfind(':');
  if (colon == std::string::npos) return 0;
  std::string host = hostPort.substr(0, colon);
  if (host != "127.0.0.1" && host != "localhost") return 0;
  return std::atoi(hostPort.c_str() + colon + 1);
}

}  // namespace

int ClosedPort() {
  int port = 0;
  int fd = ListenLoopback(port);
  ::close(fd);
  return port;
}

// ---- ConnectProxy ----------------------------------------------------------

ConnectProxy::ConnectProxy() {
  listen_fd_ = ListenLoopback(port_);
  accept_thread_ = std::thread([this] { AcceptLoop(); });
}

ConnectProxy::~ConnectProxy() {
  stop_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  if (accept_thread_.joinable()) accept_thread_.join();
  ::close(listen_fd_);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mu_);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

void ConnectProxy::RequireAuth(const std::string& user, const std::string& password) {
  std::lock_guard lock(mu_);
  auth_ = "Basic " + Base64Encode(user + ":" + password);
}

std::vector<ConnectProxy::Head> ConnectProxy::Received() const {
  std::lock_guard lock(mu_);
  return received_;
}

void ConnectProxy::AcceptLoop() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mu_);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void ConnectProxy::Serve(int fd) {
  // Read the request head.
  std::string data;
  char buf[4096];
  size_t end;
  while ((end = data.find("\r\n\r\n")) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (stop_ || ::poll(&p, 1, 5000) <= 0) {
      ::close(fd);
      return;
    }
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0 || data.size() > 65536) {
      ::close(fd);
      return;
    }
    data.append(buf, static_cast<size_t>(n));
  }
  std::string rest = data.substr(end + 4);
  Head head;
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < end;) {
    size_t eol = data.find("\r\n", pos);
    if (eol == std::string::npos || eol > end) eol = end;
    lines.push_back(data.substr(pos, eol - pos));
    pos = eol + 2;
  }
  if (!lines.empty()) {
    size_t sp1 = lines[0].find(' '), sp2 = lines[0].rfind(' ');
    if (sp1 != std::string::npos && sp2 > sp1) {
      head.method = lines[0].substr(0, sp1);
      head.target = lines[0].substr(sp1 + 1, sp2 - sp1 - 1);
    }
  }
  std::string forwarded;
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    std::string name = lines[i].substr(0, colon);
    std::string value = lines[i].substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    head.headers.emplace(name, value);
    if (!EqualsIgnoreCase(name, "Proxy-Authorization") && !EqualsIgnoreCase(name, "Proxy-Connection"))
      forwarded += lines[i] + "\r\n";
  }

  auto answer = [&](int status, const std::string& text, const std::string& extra = {}) {
    head.status = status;
    SendAll(fd, "HTTP/1.1 " + std::to_string(status) + " " + text + "\r\n" + extra + "Content-Length: 0\r\n\r\n");
  };
  std::string expected;
  {
    std::lock_guard lock(mu_);
    expected = auth_;
  }
  int target = -1;
  if (!expected.empty() && FirstHeader(head.headers, "Proxy-Authorization") != expected) {
    answer(407, "Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"test\"\r\n");
  } else {
    // CONNECT "host:port", or an absolute URI "http://host:port/path" to forward.
    bool tunnel = head.method == "CONNECT";
    const std::string prefix = "http://";
    const std::string& uri = head.target;
    size_t slash = uri.find('/', prefix.size());
    int port = tunnel                        ? LoopbackPort(uri)
               : uri.rfind(prefix, 0) == 0 ? LoopbackPort(uri.substr(prefix.size(), slash - prefix.size()))
                                           : 0;
    if (port <= 0) {
      answer(403, "Forbidden");
    } else if ((target = ConnectLoopback(port)) < 0) {
      answer(502, "Bad Gateway");
    } else {
      head.status = 200;
      if (tunnel) {
        SendAll(fd, "HTTP/1.1 200 Connection established\r\n\r\n");
      } else {
        std::string path = slash == std::string::npos ? "/" : uri.substr(slash);
        rest = head.method + " " + path + " HTTP/1.1\r\n" + forwarded + "\r\n" + rest;
      }
      if (!rest.empty()) SendAll(target, rest);
    }
  }
  {
    std::lock_guard lock(mu_);
    received_.push_back(head);
  }
  if (target >= 0) {
    Relay(fd, target, stop_);
    ::close(target);
  }
  ::close(fd);
}

}  // namespace ktrx::testing

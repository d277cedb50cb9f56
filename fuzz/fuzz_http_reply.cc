// What the HTTP clients make of a server's reply: the input is the whole reply
// as a server on 127.0.0.1 sends it (status line, headers, body, cut anywhere),
// read through the transport, the stream client with its reply header list and
// the simple client.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "ktrx/http_client.h"
#include "ktrx/simple_http_client.h"
#include "net/http_clients.h"
#include "net/http_core.h"

using ktrx::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ktrx::fuzz::RawReplyServer& server = ktrx::fuzz::LoopbackServer();
  const std::string& base = ktrx::fuzz::LoopbackBase();
  std::string reply(reinterpret_cast<const char*>(data), size);
  server.SetReplies({reply});

  ktrx::net::HttpCall call;
  call.url = base + "/a?b=1";
  call.proxy.kind = ktrx::net::HttpProxy::Kind::kDirect;
  call.stallTimeoutMs = 2000;
  call.connectTimeoutMs = 2000;
  ktrx::net::HttpResult r = ktrx::net::PerformHttp(call);
  Check(r.status >= 0 && r.status <= 999, "a status is at most three digits");

  ktrx::ComPtr<ktrx::IHttpStreamClient> client = ktrx::GetSharedHttpClient();
  client->SetTimeout(2000);
  ktrx::ComPtr<ktrx::IHttpHeader> head = ktrx::NewHttpHeader();
  std::string text;
  client->GetText(base + "/text", nullptr, head.get(), text);
  for (int32_t i = 0; i < head->GetCount(); ++i) {
    std::string name = head->GetName(i);
    head->GetValue(name);
    head->GetValueFromIndex(i);
  }
  head->GetContentType();
  head->GetLastModified();
  head->GetText();
  client->PostText(base + "/gbk", nullptr, head.get(), "a=1", text);

  ktrx::ComPtr<ktrx::ISimpleHttpClient> simple = ktrx::NewHttpClient();
  try {  // the simple client reports its failures by HttpClientError
    simple->Get(base + "/simple", text);
  } catch (const ktrx::HttpClientError&) {
  }

  // The header list also takes raw header text from its callers.
  ktrx::ComPtr<ktrx::IHttpHeader> raw = ktrx::NewHttpHeader();
  raw->SetRawText(reply.c_str(), '\n');
  raw->GetText();
  ktrx::net::ParseHttpDate(reply.substr(0, 64));
  return 0;
}

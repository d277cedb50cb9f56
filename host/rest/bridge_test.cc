// ktrx-host serve end to end: the built program on a temporary root, over real
// HTTP on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

#include "host/rest/bridge.h"
#include "host/testing/event_stream.h"
#include "host/testing/host_process.h"
#include "host/testing/test_root.h"
#include "ktrx/host/main_loop.h"
#include "util/ini_file.h"

namespace ktrx::host {
namespace {

using namespace std::chrono_literals;

using ktrx::testing::EventStream;
using ktrx::testing::HostProcess;

// Without an HTTP reply the result is a default-made Json instead of a dereference of nothing.
// Tests that look into the body mostly assert the Result first, so a lost connection shows up as
// that and not as a wrong member.
Json BodyOf(const httplib::Result& r) { return r ? Json::parse(r->body) : Json(); }

// Loads host.ini, changes one key of [Host] and saves the whole file, so the other settings stay.
// Call it before the HostProcess that should see the value is made. ASSERT_TRUE needs a void
// function and leaves just this helper; the calling test goes on.
void SetHostSetting(const ktrx::testing::TestRoot& root, const std::string& key, const std::string& value) {
  IniFile ini = IniFile::Load(root.root() + "host.ini");
  ini.Write("Host", key, value);
  ASSERT_TRUE(ini.Save(root.root() + "host.ini"));
}

// Requests to one host fail one check after another: the token (401), the body's syntax (400), the
// service's name (404), the body's size (413). After these, two requests reach a verb and one
// names a verb that does not exist.
TEST(HostBridge, GuardsEveryRequestAndServesTheModule) {
  ktrx::testing::TestRoot root;
  SetHostSetting(root, "MaxRequestBytes", "4096");
  HostProcess host(root.root(), ktrx::testing::ModulePath());
  ASSERT_GT(host.port(), 0);
  ASSERT_EQ(host.token().size(), 64u);
  struct stat st {};
  ASSERT_EQ(stat((root.root() + kTokenFileName).c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds. 0600 lets the owner alone read the
  // token that every request must carry.
  EXPECT_EQ(st.st_mode & 0777, 0600);

  httplib::Client c = host.Client();
  const std::string path = "/velmora.ktrx/currentCompany.svr?AppCode=56";

  auto none = c.Get(path);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 401);
  EXPECT_EQ(BodyOf(none)["status"], 401);
  // As long as the real token of 64 characters, so it is refused for its content and not for its
  // length.
  auto wrong = c.Get(path, {{kTokenHeader, std::string(64, '0')}});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);

  // The JSON breaks off after the colon. The token is right here, so the refusal comes from
  // reading the body.
  auto bad = c.Post(path, host.Auth(), "{\"type\":", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  // rfind from position 0 can match just at the start, so this checks the message's beginning and
  // leaves its end open.
  EXPECT_EQ(BodyOf(bad)["message"].get<std::string>().rfind("请求内容不是有效的JSON", 0), 0u);

  auto unknown = c.Get("/velmora.ktrx/nope.svr", host.Auth());
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(BodyOf(unknown)["message"], "nope.svr服务不存在或尚未注册！");

  // A blank body counts as {}, so its size is the one thing wrong with it: 8192 bytes against the
  // limit of 4096 set above.
  auto big = c.Post(path, host.Auth(), std::string(8192, ' '), "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);

  // A registered service answers.
  auto answered = c.Get(path, host.Auth());
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  // Comparing the whole object also fails on an extra or a missing member, which checks of single
  // members would let pass.
  EXPECT_EQ(BodyOf(answered),
            Json({{"status", 200},
                  {"message", "处理成功！"},
                  {"data", Json::object()},
                  {"params", Json::object()},
                  {"events", Json::array()}}));
  // Unlike the 400 for broken JSON, this one comes from the service: its message quotes the type
  // that the body carried.
  auto notify = c.Post(path, {{kTokenHeader, host.token()}, {kVerbHeader, "NOTIFY"}}, "{\"type\":\"nope\"}",
                       "application/json");
  ASSERT_TRUE(notify);
  EXPECT_EQ(notify->status, 400);
  EXPECT_EQ(BodyOf(notify)["message"], "type参数不支持[nope]!");
  // The HTTP method is a plain POST, so the 405 can only be about the verb named in the header.
  auto badVerb = c.Post(path, {{kTokenHeader, host.token()}, {kVerbHeader, "BREW"}}, "{}", "application/json");
  ASSERT_TRUE(badVerb);
  EXPECT_EQ(badVerb->status, 405);

  EXPECT_EQ(host.Terminate(5s), 0);
  // Serve() removes the token file when it ends, so this holds only after Terminate has seen the
  // process out.
  EXPECT_FALSE(std::filesystem::exists(root.root() + kTokenFileName));
}

// A second start on a root whose port is taken fails and leaves the running
// host's token file alone: its clients read their token from there.
TEST(HostBridge, AStartThatCannotBindKeepsTheRunningHostsToken) {
  ktrx::testing::TestRoot root;
  HostProcess host(root.root(), ktrx::testing::ModulePath());
  ASSERT_GT(host.port(), 0);
  BridgeOptions options;
  options.root = root.root();
  // The running host's own port, not 0, which would take any free one and bind without a clash.
  options.port = host.port();
  RestBridge second(options);
  // Bind() takes the port before it writes the token, so a failed bind throws while the file still
  // holds the running host's token.
  EXPECT_THROW(second.Bind(), std::runtime_error);
  std::ifstream in(root.root() + kTokenFileName);
  std::string token;
  std::getline(in, token);
  EXPECT_EQ(token, host.token());
  auto answered = host.Client().Get("/velmora.ktrx/currentCompany.svr", host.Auth());
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  EXPECT_EQ(host.Terminate(5s), 0);
}

// Once the main loop has stopped, a request reaches no verb, whichever way it came
// in (straight to the loop, through a worker for a large body, or as a stream), and
// its page learns why.
TEST(HostBridge, RequestsAfterTheMainLoopStoppedAnswer503) {
  ktrx::testing::TestRoot root;
  // The quit is asked for before the loop runs, so MainLoopRun returns at once with the code 0.
  // The bridge lives in this process, not in a HostProcess, because the test has to stop the loop
  // while the bridge still serves.
  MainLoopQuit(0);
  ASSERT_EQ(MainLoopRun(), 0);  // stopped: later tasks are refused
  BridgeOptions options;
  options.root = root.root();
  options.port = 0;
  RestBridge bridge(options);
  // port() is 0 and token() is empty until Bind has run, so the client and the headers below are
  // made after it.
  bridge.Bind();
  // Serve() blocks until Stop(), so it needs a thread of its own while this one plays the client.
  std::thread serving([&] { bridge.Serve(); });
  httplib::Client c("127.0.0.1", bridge.port());
  const httplib::Headers auth = {{kTokenHeader, bridge.token()}};
  const std::string path = "/velmora.ktrx/restProbe.svr";

  auto plain = c.Get(path + "?mode=x", auth);
  // A little over 200 KiB: large enough to go through a worker, yet far below the default limit of
  // 16 MiB, so the answer is 503 and not 413.
  std::string large = "{\"pad\":\"" + std::string(200 * 1024, 'x') + "\"}";
  auto big = c.Post(path, auth, large, "application/json");
  // A Result cannot be copied, so the loop goes over pointers to the two.
  for (const httplib::Result* r : {&plain, &big}) {
    ASSERT_TRUE(*r);
    EXPECT_EQ((*r)->status, 503);
    EXPECT_EQ(BodyOf(*r)["message"], "主机正在停止，请求未执行！");
  }
  httplib::Headers streamed = auth;
  streamed.emplace("Accept", "text/event-stream");
  auto stream = c.Get(path, streamed);
  ASSERT_TRUE(stream);
  // The stream itself answers 200; the refusal's 503 travels in the data of its reply event,
  // checked below.
  EXPECT_EQ(stream->status, 200);
  EXPECT_NE(stream->body.find("event: reply"), std::string::npos) << stream->body;
  EXPECT_NE(stream->body.find("data: {\"status\":503"), std::string::npos) << stream->body;

  // Stop comes before join: without it Serve would not return and join would wait forever.
  bridge.Stop();
  serving.join();
  MainLoopPump();  // this thread is the loop thread again for later tests
}

TEST(HostBridge, RoutesVerbsAndFinishesRunningRequestsOnShutDown) {
  ktrx::testing::TestRoot root;
  HostProcess host(root.root(), KTRX_RESTTESTMOD_PATH);
  ASSERT_GT(host.port(), 0);
  const std::string probe = "/velmora.ktrx/restProbe.svr";

  httplib::Client c = host.Client();
  // The verb is written in lower case here and in capitals elsewhere; both reach the same verb.
  auto notify = c.Post(probe, {{kTokenHeader, host.token()}, {kVerbHeader, "notify"}}, R"({"type":"x"})",
                       "application/json");
  ASSERT_TRUE(notify);
  EXPECT_EQ(notify->status, 200);
  EXPECT_EQ(BodyOf(notify)["message"], "notified[x]");

  auto get = c.Get(probe + "?AppCode=56", host.Auth());
  ASSERT_TRUE(get);  // no mode: the base's answer stands
  EXPECT_EQ(get->status, 403);

  auto post = c.Post(probe + "?AppCode=56&qyid=q1", host.Auth(), R"({"n":1,"list":[1,2]})", "application/json");
  ASSERT_TRUE(post);
  Json data = BodyOf(post)["data"];
  EXPECT_EQ(data["AppCode"], "56");
  EXPECT_EQ(data["qyid"], "q1");
  // Counted by name: AppCode, qyid, n and list make 4, and the list counts once whatever it holds.
  EXPECT_EQ(data["params"], 4);  // the query's AppCode and qyid, the body's n and list

  // A status outside the HTTP range goes out as 500 with its code in the body.
  auto app = c.Post(probe, {{kTokenHeader, host.token()}, {kVerbHeader, "GET"}}, R"({"mode":"app"})",
                    "application/json");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->status, 500);
  EXPECT_EQ(BodyOf(app)["status"], 10000001);
  EXPECT_EQ(BodyOf(app)["message"], "切换企业失败。");

  // What the verb sent the page travels back in "events".
  auto patch = c.Patch(probe, host.Auth(), "{}", "application/json");
  ASSERT_TRUE(patch);
  EXPECT_EQ(BodyOf(patch)["events"][0]["callback"], "AskPage");

  // Several clients at once, one of them slow and still running when SIGTERM arrives.
  auto slow = std::async(std::launch::async, [&] {
    httplib::Client s = host.Client();
    return s.Post(probe, {{kTokenHeader, host.token()}, {kVerbHeader, "GET"}}, R"({"mode":"sleep","ms":"1200"})",
                  "application/json");
  });
  // Verbs share one loop, so a quick request may have to wait for the slow one. Its status matters
  // here, not its time.
  std::vector<std::future<int>> quick;
  for (int i = 0; i < 6; ++i)
    quick.push_back(std::async(std::launch::async, [&] {
      httplib::Client q = host.Client();
      auto r = q.Post(probe, {{kTokenHeader, host.token()}, {kVerbHeader, "NOTIFY"}}, R"({"type":"q"})",
                      "application/json");
      return r ? r->status : -1;
    }));
  for (auto& f : quick) EXPECT_EQ(f.get(), 200);
  // Gives the slow request time to have reached the host before the signal is sent.
  std::this_thread::sleep_for(300ms);
  auto start = std::chrono::steady_clock::now();
  // The verb sleeps 1.2 s, which fits well within the 6 s allowed here and the 5 s checked below.
  // Exit code 0 means that the host ended by itself in the normal way.
  EXPECT_EQ(host.Terminate(6s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // Fetched after the process has ended: the reply must have gone out before that, since Serve()
  // returns once the running requests have finished.
  auto finished = slow.get();
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->status, 200);
  EXPECT_EQ(BodyOf(finished)["message"], "slept");
}

// Runs ktrx-host with args (a shell command line); answers its exit code and what
// it wrote on stdout and stderr.
std::pair<int, std::string> RunHost(const std::string& args) {
  // The shell splits args, so callers quote their own paths. The redirection merges stderr into
  // the one pipe that popen reads.
  std::string command = "'" + ktrx::testing::HostPath() + "' " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[512];
  // Reads until the program closes its output, and only then calls pclose; a program with much to
  // say could otherwise be cut off while writing.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = pclose(p);
  // A program ended by a signal has no exit code; -1 stands for that and cannot be mistaken for a
  // real one, which lies in 0 to 255.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Sends any verb as a POST with the verb in the header, so that even a GET or HEAD can bring a
// body. The status is -1 when no reply came, and the returned Json is then the empty default.
Json Post(httplib::Client& c, const HostProcess& host, const std::string& path, const std::string& verb,
          const std::string& body, int* status = nullptr) {
  auto r = c.Post(path, {{kTokenHeader, host.token()}, {kVerbHeader, verb}}, body, "application/json");
  if (status) *status = r ? r->status : -1;
  return BodyOf(r);
}

TEST(HostBridge, TheQueryAndTheBodyAreTheRequestsParameters) {
  ktrx::testing::TestRoot root;
  HostProcess host(root.root(), KTRX_RESTTESTMOD_PATH);
  ASSERT_GT(host.port(), 0);
  httplib::Client c = host.Client();
  const std::string probe = "/velmora.ktrx/restProbe.svr";

  auto get = c.Get(probe + "?mode=params&type=a%20b&%E4%B8%AD=%E6%96%87&flag", host.Auth());
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 200);
  // Names and values are both percent-decoded: "a%20b" becomes "a b" and %E4%B8%AD becomes 中. The
  // pair without "=" is kept, with an empty value.
  EXPECT_EQ(BodyOf(get)["data"], Json({{"mode", "params"}, {"type", "a b"}, {"中", "文"}, {"flag", ""}}));

  // A body member replaces the pair of its name and keeps its place; others follow.
  int status = 0;
  Json both = Post(c, host, probe + "?mode=params&type=q", "GET", R"({"type":"b","n":1,"o":{"x":[1]}})", &status);
  EXPECT_EQ(status, 200);
  // The query's type=q gives way to the body's "b". Values that are not strings arrive as their
  // JSON text: the number 1 as "1", the object as {"x":[1]}.
  EXPECT_EQ(both["data"], Json({{"mode", "params"}, {"type", "b"}, {"n", "1"}, {"o", R"({"x":[1]})"}}));

  // A GET or HEAD cannot carry parameters in a body: refused, not dropped.
  httplib::Request req;
  // The request is put together by hand so that a GET carries a body. Even {} is refused, although
  // it holds no parameter.
  req.method = "GET";
  req.path = probe + "?mode=params";
  req.headers = {{kTokenHeader, host.token()}};
  req.body = "{}";
  httplib::Client c2 = host.Client();
  auto refused = c2.send(req);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_EQ(BodyOf(refused)["message"], "GET和HEAD请求不能带请求内容，参数请放在服务地址的查询部分！");

  // Bodies that are no JSON object reach no service; the message never quotes them.
  for (const std::string& body : {std::string("[1,2]"), std::string("\"text\""), std::string("7")}) {
    // An array, a string and a number are all valid JSON, so they pass the parser and get a
    // message of their own, not the one for broken JSON.
    Json r = Post(c, host, probe + "?mode=params", "GET", body, &status);
    EXPECT_EQ(status, 400) << body;
    EXPECT_EQ(r["message"], "请求内容必须是一个JSON对象！") << body;
  }
  Json bad = Post(c, host, probe, "GET", R"({"password":"s3cret)", &status);
  EXPECT_EQ(status, 400);
  // The body stops inside the string that holds the value, just where a parser's error text would
  // tend to quote it.
  EXPECT_EQ(bad["message"].get<std::string>().find("s3cret"), std::string::npos) << bad["message"];
  // The parser's own English wording must stay out of the message too.
  EXPECT_EQ(bad["message"].get<std::string>().find("parse"), std::string::npos) << bad["message"];
  // Refusals made by the host have the same five members as a service's reply, so a page can read
  // both in one way.
  for (const char* member : {"status", "message", "data", "params", "events"}) EXPECT_TRUE(bad.contains(member));

  // A plain HEAD answers its status alone; sent as POST it gets the whole reply.
  auto head = c.Head(probe, host.Auth());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 403);
  EXPECT_TRUE(head->body.empty());
  // The empty body counts as {}, so the verb runs as in the plain HEAD above and gives the same
  // 403, now with its message.
  Json whole = Post(c, host, probe, "HEAD", "", &status);
  EXPECT_EQ(status, 403);
  EXPECT_EQ(whole["message"], "禁止访问！");
}

TEST(HostBridge, VerbsRunOneAtATimeOnTheMainLoop) {
  ktrx::testing::TestRoot root;
  HostProcess host(root.root(), KTRX_RESTTESTMOD_PATH);
  ASSERT_GT(host.port(), 0);
  std::vector<std::future<Json>> pages;
  for (int i = 0; i < 6; ++i)
    pages.push_back(std::async(std::launch::async, [&] {
      // Each task has a client and so a connection of its own; one shared client would not bring
      // the requests to the host side by side.
      httplib::Client c = host.Client();
      return BodyOf(c.Get("/velmora.ktrx/restProbe.svr?mode=overlap&ms=80", host.Auth()));
    }));
  for (auto& page : pages) {
    Json reply = page.get();
    // Six pages of 80 ms each are asked for together. A peak above 1 would mean that two verbs had
    // been running at the same time.
    EXPECT_EQ(reply["data"]["peak"], 1) << reply;
    EXPECT_EQ(reply["data"]["onLoop"], true) << reply;
  }
  EXPECT_EQ(host.Terminate(5s), 0);
}

// The module's application service through serve and through call: the query's
// parameters reach its verbs, and Init and Final from several pages at once are
// run one after the other.
TEST(HostBridge, TheApplicationServiceAnswersThroughServeAndCall) {
  ktrx::testing::TestRoot root;
  const std::string app = "/velmora.ktrx/KTRXApp.svr";
  std::string served;
  {
    // The host lives in this block and is ended before the command line below works on the same
    // root.
    HostProcess host(root.root(), ktrx::testing::ModulePath());
    ASSERT_GT(host.port(), 0);
    httplib::Client c = host.Client();
    auto path = c.Get(app + "?type=GETSUBAPPPATH", host.Auth());
    ASSERT_TRUE(path);
    EXPECT_EQ(path->status, 200);
    EXPECT_FALSE(BodyOf(path)["data"]["subAppPath"].get<std::string>().empty()) << path->body;
    // Kept whole, to be looked for in the output of the call command below.
    served = path->body;
    int status = 0;
    Json foo = Post(c, host, app + "?type=foo", "NOTIFY", "", &status);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(foo["message"], "不支持的请求类型[foo]");

    std::vector<std::future<int>> pages;
    for (int i = 0; i < 8; ++i)
      pages.push_back(std::async(std::launch::async, [&, i] {
        httplib::Client p = host.Client();
        // Odd numbers send DELETE and even ones GET, so four of each are mixed on the loop.
        auto r = i % 2 ? p.Delete(app, host.Auth()) : p.Get(app + "?type=0", host.Auth());
        return r ? r->status : -1;
      }));
    for (auto& page : pages) EXPECT_EQ(page.get(), 200);
    EXPECT_EQ(host.Terminate(10s), 0);
  }
  // The program started by RunHost inherits the environment and finds its module there. The last
  // argument, 1, replaces a value that an earlier test may have set.
  setenv("KTRX_MODULE", ktrx::testing::ModulePath().c_str(), 1);
  // The type is written in mixed case here and in capitals above. The output must still contain
  // the served reply to the letter.
  auto [code, out] = RunHost("call --root '" + root.root() + "' '" + app + "?type=getSubAppPath'");
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find(served), std::string::npos) << out << "\n" << served;
  // A service that does not exist is a failed call with exit code 1; a wrong command line gives 2.
  auto [missing, why] = RunHost("call --root '" + root.root() + "' /velmora.ktrx/nope.svr");
  EXPECT_EQ(missing, 1) << why;
}

TEST(HostBridge, AStreamedRequestSendsItsEventsAsTheyHappenAndWaitsForItsAnswer) {
  ktrx::testing::TestRoot root;
  HostProcess host(root.root(), KTRX_RESTTESTMOD_PATH);
  ASSERT_GT(host.port(), 0);
  EventStream stream(host, "/velmora.ktrx/restProbe.svr?mode=ask");

  EventStream::Frame shown = stream.At(0);
  EXPECT_EQ(shown.event, "show");
  EXPECT_EQ(shown.data["value"], "正在准备历史数据[1/2]...");
  EventStream::Frame ask = stream.At(1);
  // An ASSERT, because the request's id is read from this frame and the answers below cannot be
  // built without it.
  ASSERT_EQ(ask.event, "ask");
  EXPECT_EQ(ask.data["question"], 1);
  EXPECT_EQ(ask.data["value"], Json({{"type", "confirm"}, {"text", "覆盖吗？"}}));
  std::string id = ask.data["request"];
  EXPECT_EQ(stream.Count(), 2u);  // the verb waits for its answer

  httplib::Client c = host.Client();
  // The headers are a parameter so that the same answer can be sent with and without the token.
  auto answer = [&](int question, const httplib::Headers& headers) {
    Json body = {{"request", id}, {"question", question}, {"answer", {{"ok", true}}}};
    return c.Post(kAnswerPath, headers, body.dump(), "application/json");
  };
  // The right question but no token: the refusal must not use the question up, since the same
  // answer succeeds further down.
  auto anonymous = answer(1, {});
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
  EXPECT_FALSE(anonymous->get_header_value("WWW-Authenticate").empty());
  auto wrong = answer(2, host.Auth());
  // Question 2 was not asked. The 404 leaves question 1 waiting.
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 404);
  // The question and the answer are missing, which gives 400 rather than the 404 of an unknown
  // request: the body's shape counts first.
  auto missing = c.Post(kAnswerPath, host.Auth(), R"({"request":"x"})", "application/json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 400);
  auto right = answer(1, host.Auth());
  ASSERT_TRUE(right);
  EXPECT_EQ(right->status, 200) << right->body;
  // An answer is taken once; after that the question is gone and a repeat finds nothing.
  auto again = answer(1, host.Auth());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 404);

  EXPECT_EQ(stream.At(2).data["value"], "正在准备历史数据[2/2]...");
  EventStream::Frame reply = stream.At(3);
  EXPECT_EQ(reply.event, "reply");
  EXPECT_EQ(reply.data["status"], 200);
  EXPECT_EQ(reply.data["data"], Json({{"answer", {{"ok", true}}}}));
  // The reply lists again what was streamed: show, ask, show. That makes 3, with the question at
  // index 1, and the reply frame itself brings the stream to 4.
  ASSERT_EQ(reply.data["events"].size(), 3u);
  EXPECT_EQ(reply.data["events"][1]["callback"], "AskPage");
  auto [status, type] = stream.End();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(type.rfind("text/event-stream", 0), 0u);
  EXPECT_EQ(stream.Count(), 4u);

  // Without the header the same verb answers at once: no page to ask.
  auto plain = c.Get("/velmora.ktrx/restProbe.svr?mode=ask", host.Auth());
  ASSERT_TRUE(plain);
  EXPECT_EQ(BodyOf(plain)["data"], Json({{"answer", nullptr}}));
  EXPECT_EQ(host.Terminate(5s), 0);
}

TEST(HostBridge, AnUnansweredQuestionIsEmptyAfterItsTimeOutOrAtShutDown) {
  ktrx::testing::TestRoot root;
  // One second lets the test see a question run out; the default is 300.
  SetHostSetting(root, "AskTimeoutSeconds", "1");
  HostProcess host(root.root(), KTRX_RESTTESTMOD_PATH);
  ASSERT_GT(host.port(), 0);
  {
    EventStream stream(host, "/velmora.ktrx/restProbe.svr?mode=ask");
    ASSERT_EQ(stream.At(1).event, "ask");
    auto asked = std::chrono::steady_clock::now();
    EventStream::Frame reply = stream.At(3);  // "show" comes between
    // The host's clock started when it asked, a little before this one, so slightly less than the
    // full 1000 ms may be seen here.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 900ms);
    EXPECT_EQ(reply.event, "reply");
    EXPECT_EQ(reply.data["data"], Json({{"answer", nullptr}}));
  }
  // The first host has to be gone before the next starts, as a second one on the same root is
  // refused.
  EXPECT_EQ(host.Terminate(5s), 0);
  // With 300 s to wait, the quick end checked below cannot come from the time-out; it has to be
  // Stop() that answers the question empty.
  SetHostSetting(root, "AskTimeoutSeconds", "300");
  HostProcess waiting(root.root(), KTRX_RESTTESTMOD_PATH);
  ASSERT_GT(waiting.port(), 0);
  EventStream stream(waiting, "/velmora.ktrx/restProbe.svr?mode=ask");
  ASSERT_EQ(stream.At(1).event, "ask");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(waiting.Terminate(5s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  stream.End();
}

TEST(HostCommandLine, UsageErrorsExit2WithOneLineAndAHint) {
  ktrx::testing::TestRoot root;
  struct Case {
    std::string args;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"frob", "unknown subcommand 'frob'"},
      {"", "ktrx-host: "},
      {"serve --root '" + root.root() + "' --port 99999", "99999"},
      {"serve --root '" + root.root() + "' --port -1", "-1"},
      {"call --root '" + root.root() + "'", "address"},
      {"services", "--root"},
  };
  for (const Case& c : cases) {
    auto [code, out] = RunHost(c.args);
    EXPECT_EQ(code, 2) << c.args << ": " << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << c.args << ": " << out;
    EXPECT_NE(out.find("Run 'ktrx-host --help' for usage."), std::string::npos) << out;
    // Exactly two line ends: one for the reason and one for the hint. A full usage text or a stray
    // log line would fail here.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
  }
  auto [code, out] = RunHost("--version");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.rfind("ktrx-host ", 0), 0u) << out;
}

TEST(HostCommandLine, AnExistingRootIsNeverWrittenOverUnlessForced) {
  ktrx::testing::TestRoot root;
  // A single foreign file is enough to make the root one that must not be written over.
  root.WriteFile("mine.txt", "kept");
  auto [code, out] = RunHost("init-demo '" + root.root() + "' --companies 1");
  EXPECT_EQ(code, 1) << out;
  // The refusal has to name the option that allows it, so the user learns the way on from the
  // message.
  EXPECT_NE(out.find("--force"), std::string::npos) << out;
  EXPECT_EQ(root.ReadFile("mine.txt"), "kept");
  auto [forced, text] = RunHost("init-demo '" + root.root() + "' --companies 1 --force");
  EXPECT_EQ(forced, 0) << text;
}

// A second serve on one root refuses before it touches the running host's token.
TEST(HostBridge, ASecondServeOnOneRootRefuses) {
  ktrx::testing::TestRoot root;
  HostProcess host(root.root(), ktrx::testing::ModulePath());
  ASSERT_GT(host.port(), 0);
  setenv("KTRX_MODULE", ktrx::testing::ModulePath().c_str(), 1);
  // Port 0 takes any free port, so the ports cannot clash and the refusal must come from the
  // shared root.
  auto [code, out] = RunHost("serve --root '" + root.root() + "' --port 0");
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("another ktrx-host already serves this root"), std::string::npos) << out;
  std::ifstream in(root.root() + kTokenFileName);
  std::string token;
  std::getline(in, token);
  EXPECT_EQ(token, host.token());
  EXPECT_EQ(host.Terminate(5s), 0);
}

}  // namespace
}  // namespace ktrx::host

// The start page's initialisation over HTTP: with the event stream, the history
// steps of the business system show before the reply.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/rest/bridge.h"
#include "host/testing/host_process.h"
#include "host/testing/test_root.h"

namespace ktrx {
namespace {

TEST(KTRXAppProgress, BusinessStartShowsTheHistoryStepsBeforeItsReply) {
  testing::TestRoot root;
  testing::HostProcess host(root.root(), testing::ModulePath());
  ASSERT_GT(host.port(), 0);
  // The host started the business system; finalise it so that the page starts it.
  int status = 0;
  host.Call("DELETE", "/velmora.ktrx/KTRXApp.svr", nullptr, &status);
  ASSERT_EQ(status, 200);

  httplib::Client c = host.Client();
  c.set_read_timeout(60, 0);
  std::string stream;
  auto r = c.Get("/velmora.ktrx/KTRXApp.svr?type=1", {{host::kTokenHeader, host.token()}, {"Accept", "text/event-stream"}},
                 [&](const char* data, size_t n) {
                   stream.append(data, n);
                   return true;
                 });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // The frames in order: "event: <name>\ndata: <json>".
  std::vector<std::pair<std::string, nlohmann::json>> frames;
  for (size_t at = 0, end; (end = stream.find("\n\n", at)) != std::string::npos; at = end + 2) {
    std::string block = stream.substr(at, end - at);
    size_t nl = block.find('\n');
    if (block.rfind("event: ", 0) != 0 || nl == std::string::npos) continue;
    frames.emplace_back(block.substr(7, nl - 7), nlohmann::json::parse(block.substr(nl + 7), nullptr, false));
  }
  std::vector<std::string> shown;
  for (const auto& [event, data] : frames)
    if (event == "show") shown.push_back(data.value("value", ""));
  EXPECT_EQ(shown, (std::vector<std::string>{"正在准备历史数据[1/3]...", "正在准备历史数据[2/3]...",
                                             "正在准备历史数据[3/3]..."}))
      << stream;
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().first, "reply");
  EXPECT_EQ(frames.back().second.value("message", ""), "处理成功！");
}

}  // namespace
}  // namespace ktrx

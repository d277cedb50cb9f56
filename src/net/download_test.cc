#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "net/http_clients.h"
#include "net/net_test_support.h"
#include "net/wininet_client.h"
#include "util/ini_file.h"

namespace ktrx::testing {
namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file server whose next GET can be cut after half the body.
class DownloadTest : public NetTest {
 protected:
  DownloadTest() {
    for (int i = 0; content_.size() < 300000; ++i) content_ += "line " + std::to_string(i) + "\n";
    server_.On("GET", "/pkg.zip", [this](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Last-Modified", lastModified_);
      if (req.method == "GET" && cutNext_.exchange(false)) {
        res.set_content_provider(content_.size(), "application/zip",
                                 [this](size_t, size_t, httplib::DataSink& sink) {
                                   sink.write(content_.data(), content_.size() / 2);
                                   return false;
                                 });
        return;
      }
      res.set_content(content_, "application/zip");
    });
    client_->SetResume(true);
    file_ = root_.path() / "down" / "pkg.zip";
  }

  bool Download(std::vector<THttpDownloadInfo>* reports = nullptr) {
    return client_->Download(server_.Url("/pkg.zip"), file_.string(), [&](const THttpDownloadInfo& i) {
      if (reports) reports->push_back(i);
      last_ = i;
    });
  }
  std::vector<ReceivedRequest> Gets() const {
    std::vector<ReceivedRequest> out;
    for (auto& r : server_.Received("/pkg.zip"))
      if (r.method == "GET") out.push_back(r);
    return out;
  }

  RemoteServer server_;
  std::string content_;
  std::string lastModified_ = "Wed, 01 May 2024 10:00:00 GMT";
  std::atomic<bool> cutNext_{false};
  ComPtr<IHttpStreamClient> client_ = GetSharedHttpClient()->Clone();
  std::filesystem::path file_;
  THttpDownloadInfo last_;
};

TEST_F(DownloadTest, ACutDownloadResumesWithARangeRequest) {
  cutNext_ = true;
  EXPECT_FALSE(Download());
  EXPECT_EQ(last_.state, THttpDownloadInfo::kFailed);
  EXPECT_EQ(last_.message.rfind("从网络读取文件失败:", 0), 0u) << last_.message;
  std::string part = client_->GetPartFileName(file_.string());
  EXPECT_EQ(std::filesystem::file_size(part), content_.size() / 2);
  EXPECT_EQ(client_->GetLocalSize(file_.string()), static_cast<int64_t>(content_.size() / 2));
  IniFile state = IniFile::Load(client_->GetStateFileName(file_.string()));
  EXPECT_EQ(state.Read("server", "ContentLen"), std::to_string(content_.size()));
  EXPECT_EQ(state.Read("server", "LastModified"), "2024-05-01 10:00:00");

  std::vector<THttpDownloadInfo> reports;
  ASSERT_TRUE(Download(&reports)) << last_.message;
  EXPECT_EQ(ReadFile(file_), content_);
  auto gets = Gets();
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_FALSE(gets[0].HasHeader("Range"));
  EXPECT_EQ(gets[1].Header("Range"), "bytes=" + std::to_string(content_.size() / 2) + "-");
  EXPECT_FALSE(std::filesystem::exists(part));
  EXPECT_FALSE(std::filesystem::exists(client_->GetStateFileName(file_.string())));
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front().state, THttpDownloadInfo::kStart);
  EXPECT_EQ(reports.back().state, THttpDownloadInfo::kDone);
  EXPECT_EQ(reports[reports.size() - 2].position, static_cast<int64_t>(content_.size()));
  EXPECT_EQ(reports[reports.size() - 2].total, static_cast<int64_t>(content_.size()));
}

TEST_F(DownloadTest, AChangedLastModifiedRestartsFromTheBeginning) {
  cutNext_ = true;
  EXPECT_FALSE(Download());
  lastModified_ = "Thu, 02 May 2024 10:00:00 GMT";
  ASSERT_TRUE(Download()) << last_.message;
  EXPECT_EQ(ReadFile(file_), content_);
  auto gets = Gets();
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_FALSE(gets[1].HasHeader("Range"));
}

TEST_F(DownloadTest, AFileOverTheSizeLimitIsRefused) {
  client_->SetMaxDownloadSize(1000);
  EXPECT_FALSE(Download());
  EXPECT_EQ(last_.message, "超过下载文件大小限制！");
  EXPECT_TRUE(Gets().empty()) << "the announced size stops it before the transfer";

  client_->SetResume(false);  // without the HEAD request the GET's length stops it
  EXPECT_FALSE(Download());
  EXPECT_EQ(last_.message, "超过下载文件大小限制！");
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(DownloadTest, AnEmptyFileNameFailsAtOnce) {
  EXPECT_FALSE(client_->Download(server_.Url("/pkg.zip"), "", [&](const THttpDownloadInfo& i) { last_ = i; }));
  EXPECT_EQ(last_.state, THttpDownloadInfo::kFailed);
  EXPECT_EQ(last_.message, "下载保存路径为空！");
}

TEST_F(DownloadTest, TheBeforeDownloadEventMayReplaceTheUrl) {
  server_.Reply("GET", "/mirror.zip", 200, "mirrored", "application/zip");
  client_->SetResume(false);
  client_->SetOnBeforeDownload([&](IHttpStreamClient*, std::string& url) { url = server_.Url("/mirror.zip"); });
  ASSERT_TRUE(Download()) << last_.message;
  EXPECT_EQ(ReadFile(file_), "mirrored");
}

TEST(DownloadNames, StateAndPartFilesAndProgressTexts) {
  ComPtr<IHttpStreamClient> c = GetSharedHttpClient()->Clone();
  EXPECT_EQ(c->GetStateFileName("/d/a.zip"), "/d/a.sdc");
  EXPECT_EQ(c->GetStateFileName("/d/a"), "/d/a.sdc");
  EXPECT_EQ(c->GetPartFileName("/d/a.zip"), "/d/a.zip.tmp");
  std::string temp = c->GetTempFileName(".htm");
  EXPECT_EQ(temp.substr(temp.size() - 4), ".htm");
  EXPECT_EQ(temp[temp.rfind('/') + 1], '{');
  EXPECT_NE(temp, c->GetTempFileName(".htm"));
  // Temporary names follow the system's one temporary-folder rule ($TMPDIR first).
  const char* was = std::getenv("TMPDIR");
  std::string saved = was ? was : "";
  ::setenv("TMPDIR", "/var/tmp-probe", 1);
  temp = c->GetTempFileName(".htm");
  if (was) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
  EXPECT_EQ(temp.rfind("/var/tmp-probe/{", 0), 0u) << temp;

  struct Speed {
    double value;
    const char* text;
  } speeds[] = {{-1, "--"}, {0, "0.00B/s"}, {1023, "1023.00B/s"}, {1024, "1.00KB/s"},
                {1536 * 1024, "1.50MB/s"}, {1024.0 * 1024 * 1024 * 1024 * 1024 * 2048, "2048.00PB/s"}};
  for (const Speed& s : speeds) EXPECT_EQ(HttpSpeedText(s.value), s.text) << s.value;
  struct Time {
    int64_t ms;
    const char* text;
  } times[] = {{-5, "--:--:--"}, {0, "00:00:00"}, {3723000, "01:02:03"}, {86399999, "23:59:59"},
               {86400000LL * 3, "3天 "}, {86400000LL * 999, "999天 "}, {86400000LL * 1000, "大于999天..."}};
  for (const Time& t : times) EXPECT_EQ(HttpTimeText(t.ms), t.text) << t.ms;
}

}  // namespace
}  // namespace ktrx::testing

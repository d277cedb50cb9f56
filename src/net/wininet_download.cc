// The stream client's file operations: resumable downloads through a partial file
// and a state file, temporary names and the progress texts.
#include <openssl/rand.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "frame/env.h"
#include "net/http_clients.h"
#include "net/wininet_client.h"
#include "util/ini_file.h"
#include "util/paths.h"

namespace ktrx {
namespace fs = std::filesystem;
namespace {

std::string DateTimeText(int64_t unixSeconds) {
  if (unixSeconds <= 0) return {};
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

int64_t FileSize(const std::string& name) {
  std::error_code ec;
  auto n = fs::file_size(name, ec);
  return ec ? -1 : static_cast<int64_t>(n);
}

int64_t HeaderLength(const std::string& rawHeaders) {
  ComPtr<IHttpHeader> h = NewHttpHeader();
  h->SetRawText(rawHeaders.c_str(), 0);
  std::string v = h->GetValue("Content-Length");
  return v.empty() ? -1 : std::atoll(v.c_str());
}

}  // namespace

std::string HttpSpeedText(double bytesPerSecond) {
  if (bytesPerSecond < 0) return "--";
  static const char* kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  size_t unit = 0;
  while (bytesPerSecond >= 1024 && unit + 1 < std::size(kUnits)) {
    bytesPerSecond /= 1024;
    ++unit;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f%s/s", bytesPerSecond, kUnits[unit]);
  return buf;
}

std::string HttpTimeText(int64_t ms) {
  if (ms < 0) return "--:--:--";
  int64_t seconds = ms / 1000;
  int64_t days = seconds / 86400;
  if (days >= 1000) return "大于999天...";
  if (days >= 1) return std::to_string(days) + "天 ";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return buf;
}

std::string NewGuidText() {
  unsigned char b[16];
  RAND_bytes(b, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return buf;
}

std::string TWinInetHttpClient::GetTempFileName(const std::string& ext) {
  return WithSlash(CurrentEnv().TempFolder()) + NewGuidText() + ext;
}

std::string TWinInetHttpClient::GetStateFileName(const std::string& fileName) {
  return fs::path(fileName).replace_extension(".sdc").string();
}

std::string TWinInetHttpClient::GetPartFileName(const std::string& fileName) { return fileName + ".tmp"; }

int64_t TWinInetHttpClient::GetLocalSize(const std::string& fileName) {
  int64_t n = FileSize(GetPartFileName(fileName));
  if (n < 0) n = FileSize(fileName);
  return n < 0 ? 0 : n;
}

bool TWinInetHttpClient::DeleteDownloadFiles(const std::string& fileName) {
  std::error_code ec;
  for (const std::string& f : {fileName, GetPartFileName(fileName), GetStateFileName(fileName)}) fs::remove(f, ec);
  return true;
}

bool TWinInetHttpClient::Download(const std::string& url, const std::string& fileName,
                                  HttpDownloadProgress progress) {
  THttpDownloadInfo info;
  auto report = [&](int32_t state) {
    info.state = state;
    if (progress) progress(info);
  };
  // Failures of the transfer itself were logged by the request already.
  auto fail = [&](const std::string& text, bool log = true) {
    info.message = text;
    if (log) net::WriteHttpLog(text, url);
    report(THttpDownloadInfo::kFailed);
    return false;
  };
  if (fileName.empty()) return fail("下载保存路径为空！");
  const std::string part = GetPartFileName(fileName), stateFile = GetStateFileName(fileName);
  std::error_code ec;
  fs::create_directories(fs::path(part).parent_path(), ec);
  report(THttpDownloadInfo::kStart);

  int64_t offset = 0;
  if (resume_) {
    ComPtr<IHttpHeader> head = NewHttpHeader();
    Exchange x;
    x.verb = "HEAD";
    x.url = url;
    x.resp = head.get();
    std::string ignored, failure;
    if (!Perform(x, ignored, failure)) return fail("获取下载包信息失败:" + failure, false);
    std::string len = head->GetValue("Content-Length");
    info.total = len.empty() ? 0 : std::atoll(len.c_str());
    if (info.total > maxDownloadSize_) return fail("超过下载文件大小限制！");
    std::string modified = DateTimeText(net::ParseHttpDate(head->GetValue("Last-Modified")));
    IniFile state = IniFile::Load(stateFile);
    int64_t partSize = FileSize(part);
    if (partSize > 0 && info.total > 0 && state.Read("server", "ContentLen", "0") == std::to_string(info.total) &&
        state.Read("server", "LastModified") == modified) {
      offset = partSize;
    } else {
      fs::remove(part, ec);
      fs::remove(stateFile, ec);
      IniFile fresh;
      fresh.Write("server", "ContentLen", std::to_string(info.total));
      fresh.Write("server", "LastModified", modified);
      if (!fresh.Save(stateFile)) return fail(std::string("创建下载文件失败:") + std::strerror(errno));
    }
  } else {
    fs::remove(part, ec);
  }

  std::string target = url;
  if (onBeforeDownload_) onBeforeDownload_(this, target);

  if (offset == 0 || offset < info.total) {
    std::ofstream out(part, std::ios::binary | (offset > 0 ? std::ios::app : std::ios::trunc));
    if (!out) return fail(std::string("创建下载文件失败:") + std::strerror(errno));
    std::string stopText;
    const auto started = std::chrono::steady_clock::now();
    Exchange x;
    x.verb = "GET";
    x.url = target;
    x.rangeFrom = offset;
    x.onHead = [&](int status, const std::string& raw) {
      if (status == 200 && offset > 0) {  // the server sent the whole file again
        out.close();
        out.open(part, std::ios::binary | std::ios::trunc);
        offset = 0;
      }
      int64_t len = HeaderLength(raw);
      if (len >= 0 && (info.total == 0 || offset == 0)) info.total = offset + len;
      if (info.total > maxDownloadSize_) {
        stopText = "超过下载文件大小限制！";
        return false;
      }
      return true;
    };
    x.onBody = [&](std::string_view block) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      if (!out) {
        stopText = std::string("写文件失败:") + std::strerror(errno);
        return false;
      }
      info.received += static_cast<int64_t>(block.size());
      info.position = offset + info.received;
      if (info.position > maxDownloadSize_) {
        stopText = "超过下载文件大小限制！";
        return false;
      }
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      double speed = seconds > 0 ? static_cast<double>(info.received) / seconds : -1;
      info.speed = HttpSpeedText(speed);
      info.timeMs = speed > 0 && info.total > 0
                        ? static_cast<int64_t>(static_cast<double>(info.total - info.position) / speed * 1000)
                        : -1;
      info.timeText = HttpTimeText(info.timeMs);
      report(THttpDownloadInfo::kProgress);
      return true;
    };
    std::string ignored, failure;
    bool ok = Perform(x, ignored, failure);
    out.close();
    if (!ok) {
      switch (lastFailure_) {
        case Failure::kStopped:
          return fail(stopText);
        case Failure::kSend:
          return fail("发送下载请求失败:" + lastError_, false);
        case Failure::kRead:
          return fail("从网络读取文件失败:" + failure.substr(failure.find("：") + std::strlen("：")), false);
        default:
          return fail(failure, false);
      }
    }
  }

  int64_t size = FileSize(part);
  if (info.total > 0 && size != info.total) return fail("下载文件与服务器上记录的大小不一致，请重试!");
  if (fs::exists(fileName, ec) && !fs::remove(fileName, ec))
    return fail("删除[" + fileName + "]文件失败:" + ec.message());
  fs::rename(part, fileName, ec);
  if (ec) return fail("创建下载文件失败:" + ec.message());
  fs::remove(stateFile, ec);
  info.position = size;
  report(THttpDownloadInfo::kDone);
  return true;
}

}  // namespace ktrx

// The account service library: posts the module's JSON bodies to the account
// service at the base address of "Configs/ktAccountApi.ini" ([Service] BaseUrl)
// under the agency root, and reads the reply's "code" and "message".
#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include "ktrx/host/account_api.h"
#include "ktrx/host/module_lib.h"
#include "util/ini_file.h"
#include "util/json_io.h"

// C linkage keeps the function names unmangled and default visibility exports them, so they can be
// looked up by plain name.
#define KT_EXPORT extern "C" __attribute__((visibility("default")))

namespace ktrx {
namespace {

class Reply : public Implements<ComObject, IKtAccountReply> {
 public:
  Reply(std::string text, std::string code, std::string message)
      : text_(std::move(text)), code_(std::move(code)), message_(std::move(message)) {}
  std::string GetText() override { return text_; }
  std::string GetCode() override { return code_; }
  std::string GetMessage() override { return message_; }

 private:
  std::string text_, code_, message_;
};

// libcurl may deliver one body in several pieces, so each is appended. Returning any other count
// than the one received would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Returns -1 only when there is nowhere to put the reply. Otherwise it returns 0 and hands over a
// reply object that the caller owns, so callers must read the reply's code to learn of a failure.
int32_t Call(const char* verb, const std::string& body, const std::string& system, const std::string& path,
             IKtAccountReply** reply) {
  if (!reply) return -1;
  *reply = nullptr;
  // The address is read again on each call, so an edited file counts from the next call on.
  std::string base = ReadIniValue(GetAppPath() + "Configs/ktAccountApi.ini", "Service", "BaseUrl", "");
  // The code stays "-1" when the address is missing, the transfer fails or the answer is no JSON
  // object; just a parsed object replaces it.
  std::string text, code = "-1", message;
  if (base.empty()) {
    message = "账户服务地址未配置";
  } else {
    CURL* h = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json;charset=UTF-8");
    headers = curl_slist_append(headers, ("X-System: " + system).c_str());
    std::string url = base + path;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which matters in a process with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only a pointer to the body, which therefore has to live until the transfer
    // ends. The explicit size lets the body hold NUL bytes.
    if (std::string(verb) != "GET") {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    // The limit of 60 seconds covers the whole transfer, connecting included.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &text);
    CURLcode rc = curl_easy_perform(h);
    // The HTTP status does not decide success: a 500 whose body is a JSON object is reported by
    // that object's code. The status appears only in the message for an unreadable answer.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // The header list is not copied by libcurl, so it is freed after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    if (rc != CURLE_OK) {
      message = std::string("账户服务连接失败：") + curl_easy_strerror(rc);
    } else {
      // Without exceptions, unparsable text gives a discarded value, for which is_object() is
      // false.
      nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
      if (j.is_object()) {
        code = JsonMemberText(j, "code");
        message = JsonMemberText(j, "message");
      } else {
        message = "账户服务应答无法识别(HTTP " + std::to_string(status) + ")";
      }
    }
  }
  *reply = MakeComAs<IKtAccountReply, Reply>(text, code, message).Detach();
  return 0;
}

}  // namespace
}  // namespace ktrx

KT_EXPORT int32_t doPostService(const std::string& body, const std::string& system, const std::string& path,
                                ktrx::IKtAccountReply** reply) {
  return ktrx::Call("POST", body, system, path, reply);
}
KT_EXPORT int32_t doPutService(const std::string& body, const std::string& system, const std::string& path,
                               ktrx::IKtAccountReply** reply) {
  return ktrx::Call("PUT", body, system, path, reply);
}
KT_EXPORT int32_t doDeleteService(const std::string& body, const std::string& system, const std::string& path,
                                  ktrx::IKtAccountReply** reply) {
  return ktrx::Call("DELETE", body, system, path, reply);
}
// A GET sends no body: the argument is there to keep the four signatures alike.
KT_EXPORT int32_t doGetService(const std::string& body, const std::string& system, const std::string& path,
                               ktrx::IKtAccountReply** reply) {
  return ktrx::Call("GET", body, system, path, reply);
}

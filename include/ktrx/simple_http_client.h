// The simple HTTP client: one synchronous request per call, the body sent as
// UTF-8, the reply read to its end. Failures raise HttpClientError with the text
// callers show; a connect or send failure raises on every verb. Get and Post accept
// only status 200 ("请求失败,Http StatusCode=<n>" otherwise); Put and Delete hand
// back the body whatever the status.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "ktrx/com.h"

namespace ktrx {

class HttpClientError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ISimpleHttpClient : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{E219570E-01F1-4F53-95C1-B99C1ECBA32E}");

  virtual void Post(const std::string& url, const std::string& body, std::string& response) = 0;
  virtual void Put(const std::string& url, const std::string& body, std::string& response) = 0;
  virtual void Delete(const std::string& url, std::string& response) = 0;
  virtual void Get(const std::string& url, std::string& response) = 0;
  // Appends the line "name:value", sent with every later call.
  virtual void AddHeader(const std::string& name, const std::string& value) = 0;
  virtual void AssignHeaders(const std::vector<std::string>& lines) = 0;
  virtual void ClearHeaders() = 0;

 protected:
  ~ISimpleHttpClient() = default;
};

}  // namespace ktrx

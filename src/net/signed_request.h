// Signed requests to the member-centre service and the online company lookup. A
// signed GET carries the headers appKey, appId and timestamp (UTC epoch
// milliseconds); appKey is the SHA-1 of the values of the URL's query items and of
// appId, appSecret and timestamp, ordered by item name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ktrx {

class THttpReqSecurityA3 {
 public:
  std::string url;
  std::string appId;
  std::string appSecret;
  int64_t timestamp = 0;
  std::string lastError;

  // The signature of url at the stored timestamp.
  std::string Signature() const;
  // GET url with the signature headers at a new timestamp: 0 with the reply, or -1
  // with lastError set.
  int Request(std::string& reply);
};

// The reply envelope: success ("true" in any case), messageCode, message, data.
struct TTxMMMsg {
  explicit TTxMMMsg(const std::string& text);
  bool success = false;
  std::string messageCode;
  std::string message;
  std::string data;
};

class TGetQyxxOnLine {
 public:
  // The service address: WEBHOST/HyCenterUrl of the system configuration.
  TGetQyxxOnLine();
  bool ReqQyxx();

  std::string nsrsbh;
  std::string xzqhdm;
  std::string url;
  std::string data;
  std::string error;
};

// The company's information from the member centre: true with its data when the
// service answered success; otherwise false with the text to show in reply.
bool GetQyxxOnLine(const std::string& nsrsbh, const std::string& xzqhdm, std::string& reply);

// The member-centre application's secret (setting "MemberAppSecret", by default the
// account service's signing value).
std::string MemberAppSecret();

}  // namespace ktrx

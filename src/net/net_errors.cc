#include "net/net_errors.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <map>

namespace ktrx::net {

int WinErrorFromCurl(int curlCode, long sslVerifyResult) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK:
      return 0;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return 12006;
    case CURLE_URL_MALFORMAT:
      return 12005;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return 12007;
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
      return kErrorCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kErrorTimeout;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return kErrorConnectionAborted;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_BAD_CONTENT_ENCODING:
      return 12152;
    case CURLE_TOO_MANY_REDIRECTS:
      return 12156;
    case CURLE_LOGIN_DENIED:
      return 12015;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
      return 12017;
    case CURLE_READ_ERROR:
    case CURLE_FILE_COULDNT_READ_FILE:
      return kErrorFileNotFound;
    case CURLE_SSL_CERTPROBLEM:
      return 12044;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return kErrorSecureChannelError;
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return kErrorSecureInvalidCa;
    case CURLE_SSL_INVALIDCERTSTATUS:
      return 12057;
    case CURLE_PEER_FAILED_VERIFICATION:
      switch (sslVerifyResult) {
        case X509_V_OK:  // libcurl checks the host name itself
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
          return kErrorSecureCertCnInvalid;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
          return kErrorSecureCertDateInvalid;
        case X509_V_ERR_CERT_REVOKED:
          return 12170;
        case X509_V_ERR_INVALID_PURPOSE:
          return 12179;
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
          return kErrorSecureInvalidCert;
        default:  // unknown issuer, self-signed, untrusted chain
          return kErrorSecureInvalidCa;
      }
    default:
      return kErrorInternalError;
  }
}

bool IsCertificateError(int code) {
  switch (code) {
    case kErrorSecureCertDateInvalid:
    case kErrorSecureCertCnInvalid:
    case 12044:
    case kErrorSecureInvalidCa:
    case 12057:
    case kErrorSecureInvalidCert:
    case 12170:
    case 12179:
      return true;
    default:
      return false;
  }
}

std::string WinSystemMessage(int code) {
  static const std::map<int, std::string> kTexts = {
      {2, "系统找不到指定的文件。"},
      {5, "拒绝访问。"},
      {8, "存储空间不足，无法处理此命令。"},
      {87, "参数错误。"},
      {kErrorSecureCertDateInvalid, "服务器证书的日期无效或已过期。"},
      {kErrorSecureCertCnInvalid, "服务器证书的名称与服务器地址不符。"},
      {12044, "服务器要求客户端证书。"},
      {kErrorSecureInvalidCa, "服务器证书的颁发机构不受信任。"},
      {12057, "无法检查服务器证书的吊销状态。"},
      {kErrorSecureInvalidCert, "服务器证书无效。"},
      {12170, "服务器证书已被吊销。"},
      {12179, "服务器证书的用途不正确。"},
  };
  auto it = kTexts.find(code);
  return it == kTexts.end() ? std::string() : it->second;
}

std::string WinHttpErrorText(int code) {
  static const std::map<int, const char*> kTexts = {
      {12001, "Out of handles."},
      {12002, "Time out."},
      {12004, "Internal error."},
      {12005, "Invalid URL."},
      {12006, "Unrecognized Scheme."},
      {12007, "Name not resolved."},
      {12009, "Invalid option."},
      {12011, "Option not settable."},
      {12012, "Shutdown."},
      {12015, "Login failure."},
      {12017, "Operation cancelled."},
      {12018, "Incorrect handle type."},
      {12019, "Incorrect handle state."},
      {12029, "Can not connect."},
      {12030, "Connection error."},
      {12032, "Resend request."},
      {12037, "Secure Cert Date Invalid."},
      {12038, "Secure Cert CN Invalid."},
      {12044, "Client auth cert needed."},
      {12045, "Secure Invalid CA."},
      {12057, "Secure Cert Rev Failed."},
      {12100, "Can not call before open."},
      {12101, "Can not call before send."},
      {12102, "Can not call after send."},
      {12103, "Can not call after open."},
      {12150, "Header not found."},
      {12152, "Invalid Server Response."},
      {12154, "Invalid query request."},
      {12155, "Header already exists."},
      {12156, "Redirect failed."},
      {12157, "Secure Channel Error."},
      {12166, "Bad auto proxy script."},
      {12167, "Unable to download Script."},
      {12169, "Secure Invalid Cert."},
      {12170, "Secure Cert Revoked."},
      {12172, "Not initialized."},
      {12175, "Secure Failure."},
      {12178, "Auto proxy service error."},
      {12179, "Secure Cert Wrong Usage."},
      {12180, "Auto Detection Failed."},
      {12181, "Header Count Exceeded."},
      {12182, "Header Size Overflow."},
      {12183, "Chunked Encoding Header Size Overflow."},
      {12184, "Response Drain Overflow."},
  };
  if (code >= 12000 && code <= 12184) {
    auto it = kTexts.find(code);
    return it == kTexts.end() ? "Unspecified error." : it->second;
  }
  return WinSystemMessage(code);
}

}  // namespace ktrx::net

// The Windows error numbers and texts the module's callers rely on, from libcurl's
// transport errors. One mapping serves every client flavour: the stream client
// writes "[number]" + the system text, the simple client the English texts.
#pragma once

#include <string>

namespace ktrx::net {

inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorInternalError = 12004;
inline constexpr int kErrorTimeout = 12002;
inline constexpr int kErrorCannotConnect = 12029;
inline constexpr int kErrorConnectionAborted = 12030;
inline constexpr int kErrorSecureCertDateInvalid = 12037;
inline constexpr int kErrorSecureCertCnInvalid = 12038;
inline constexpr int kErrorSecureInvalidCa = 12045;
inline constexpr int kErrorSecureChannelError = 12157;
inline constexpr int kErrorSecureInvalidCert = 12169;

// curlCode is a CURLcode; sslVerifyResult the OpenSSL verify result of the peer's
// certificate (CURLINFO_SSL_VERIFYRESULT), which tells certificate failures apart.
int WinErrorFromCurl(int curlCode, long sslVerifyResult = 0);
// True for the numbers of a certificate that was not accepted.
bool IsCertificateError(int code);
// The system's message for a number as the stream client quotes it: the transport
// numbers have none, except the certificate failures, which get a clear text.
std::string WinSystemMessage(int code);
// The English texts of the simple client; "Unspecified error." for a transport
// number without a text, the system message for other numbers.
std::string WinHttpErrorText(int code);

}  // namespace ktrx::net

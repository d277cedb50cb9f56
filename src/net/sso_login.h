// Single sign-on to the tax bureau's web system: the public key, the RSA-encrypted
// account and password, and the ticket (`dzswj_tgc`) of the reply. The first
// route runs over the stream client with the user's proxy settings; when its first
// request cannot reach the bureau it hands the whole sign-on to the second route,
// which speaks through the transport directly with its own proxy set-up. Both
// verify TLS, and each sign-on keeps its cookies in a store of its own. Account,
// password and ticket are never logged.
#pragma once

#include <functional>
#include <string>

#include "ktrx/http_client.h"

namespace ktrx {

// baseUrl without a trailing "/". Success is a non-empty tgc (cleared on entry);
// errMsg is written only on failure.
void TaxBureauSsoLogin(const std::string& baseUrl, const std::string& nsrsbh, const std::string& userName,
                       const std::string& password, std::string& errMsg, std::string& tgc);
void TaxBureauSsoLoginIndy(const std::string& baseUrl, const std::string& nsrsbh, const std::string& userName,
                           const std::string& password, std::string& errMsg, std::string& tgc);

// The first route with the stream client made by makeClient (CreateHttpClient in
// TaxBureauSsoLogin).
void TaxBureauSsoLoginWith(const std::function<ComPtr<IHttpStreamClient>()>& makeClient, const std::string& baseUrl,
                           const std::string& nsrsbh, const std::string& userName, const std::string& password,
                           std::string& errMsg, std::string& tgc);

// True when text, trimmed of blanks, ends with one of the stream client's failure
// endings that mean the bureau could not be reached: "[12029]", "[12157]",
// "]无法验证证书的签名。", "[2]系统找不到指定的文件。".
bool IsTransportFailure(const std::string& text);

// A new GUID as 32 upper-case hex digits.
std::string NewGuidName();

}  // namespace ktrx

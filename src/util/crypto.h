// Digests and authenticated encryption over OpenSSL EVP.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ktrx {

// MD5 (RFC 1321) of bytes: the 16-byte digest and its 32 lower-case hex digits.
std::array<uint8_t, 16> Md5Digest(std::string_view bytes);
std::string Md5Hex(std::string_view bytes);
// SHA-256 of bytes, as 32 raw bytes.
std::string Sha256(std::string_view bytes);
// SHA-1 of bytes as its 40 upper-case hex digits (the peers' signature form).
std::string Sha1HexUpper(std::string_view bytes);
// Lower-case hexadecimal text of bytes.
std::string HexLower(std::string_view bytes);

// The earlier cipher, kept to read what it wrote ("v1:" texts) and for tests that
// make such texts: AES-256-GCM under a key derived from a key text (SHA-256 of a
// label and the text), with a random nonce. The sealed form is nonce (12 bytes),
// cipher bytes (as many as the plain bytes) and tag (16 bytes); aad is bound to
// the cipher without being stored.
inline constexpr size_t kAeadNonceSize = 12;
inline constexpr size_t kAeadTagSize = 16;
std::string AeadSeal(std::string_view plain, std::string_view keyText, std::string_view aad);
// False (plain empty) when sealed is too short or its tag does not verify: a
// tampered text, another key or another aad.
bool AeadOpen(std::string_view sealed, std::string_view keyText, std::string_view aad, std::string& plain);

// AES-256-SIV (RFC 5297) under a 64-byte key derived from a key text by
// HKDF-SHA256 (RFC 5869). The sealed form is one byte (0 deterministic, 1 with a
// nonce), the 16-byte random nonce when there is one, the 16-byte synthetic IV
// and the cipher bytes of a zero byte followed by the plain bytes. aad (and the nonce) are authenticated without being
// stored: opening needs the same aad. Deterministic sealing gives equal texts for
// equal plain texts under one key, and reveals no more than that: for texts a
// peer recomputes and compares, not for stored secrets.
inline constexpr size_t kSivNonceSize = 16;
inline constexpr size_t kSivTagSize = 16;
std::string SivSeal(std::string_view plain, std::string_view keyText, std::string_view aad,
                    bool deterministic = false);
// False (plain empty) when sealed is malformed or does not verify.
bool SivOpen(std::string_view sealed, std::string_view keyText, std::string_view aad, std::string& plain);

// size bytes from the system's random source.
std::string RandomBytes(size_t size);

// Raised only when OpenSSL itself fails (no memory, no random source).
class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace ktrx

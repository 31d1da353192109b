// Byte helpers for the cipher and hash tests, and OpenSSL as the reference the
// ciphers and hashes are checked against (linked into the tests only).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace cryptotest {

using Bytes = std::vector<uint8_t>;

Bytes Hex(std::string_view hex);  // white space is skipped
std::string ToHex(const Bytes& bytes);
Bytes Text(std::string_view text);
Bytes RandomBytes(std::mt19937& rng, size_t count);
// Every 4-byte group reversed.
Bytes SwapWords(Bytes bytes);

// Reference cipher by OpenSSL name ("AES-128-CBC", "BF-ECB", ...), no padding, one
// call over the whole input. Blowfish keys may have any length from 1 to 56.
Bytes ReferenceCipher(const char* name, bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& input);
// Reference digest ("SHA1", "SHA224", ...) and HMAC ("SHA224", "SHA256").
Bytes ReferenceDigest(const char* name, const Bytes& input);
Bytes ReferenceHmac(const char* name, const Bytes& key, const Bytes& input);
// Whether OpenSSL's legacy provider (Blowfish) could be loaded.
bool LegacyProviderAvailable();

}  // namespace cryptotest

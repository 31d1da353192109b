/*
 * Converts between bytes, hex and text, and runs OpenSSL's own ciphers, digests and HMAC to get
 * expected results. The cipher path makes sure the providers are loaded, fetches the cipher by
 * name, sets it up and runs it in one pass. Each reference function starts with a generous buffer,
 * lets OpenSSL report the real size and cuts the vector to it. Failures reported by OpenSSL become
 * exceptions.
 */
#include "util/crypto/CryptoTestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <cctype>
#include <memory>
#include <stdexcept>

namespace cryptotest {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::invalid_argument("not a hex digit");
}

// Loaded once per process and kept: the default provider stays available beside it.
struct Providers {
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  // An explicit load stops OpenSSL from loading the default provider by itself, so without this
  // line a loaded legacy provider would leave AES and SHA unavailable.
  OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
};

const Providers& LoadedProviders() {
  static const Providers providers;
  return providers;
}

}  // namespace

Bytes Hex(std::string_view hex) {
  Bytes out;
  // -1 means no digit is waiting, since 0 is a valid first digit: "0b" stores 0, then pushes 0 *
  // 16 + 11 = 11.
  int high = -1;
  for (char c : hex) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int v = HexValue(c);
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

std::string ToHex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes RandomBytes(std::mt19937& rng, size_t count) {
  Bytes out(count);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

Bytes SwapWords(Bytes bytes) {
  // Testing i + 4 avoids the wrap that size() - 4 would have on short input, and leaves a tail of
  // 1 to 3 bytes as it was.
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::swap(bytes[i], bytes[i + 3]);
    std::swap(bytes[i + 1], bytes[i + 2]);
  }
  return bytes;
}

bool LegacyProviderAvailable() { return LoadedProviders().legacy != nullptr; }

Bytes ReferenceCipher(const char* name, bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& input) {
  LoadedProviders();
  std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(EVP_CIPHER_fetch(nullptr, name, nullptr),
                                                                 EVP_CIPHER_free);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!cipher || !ctx) throw std::runtime_error(std::string("OpenSSL has no cipher ") + name);
  const int enc = encrypt ? 1 : 0;
  // The cipher is chosen first without a key, because the key length must be set before the key is
  // read; otherwise a Blowfish key would be taken at the default 16 bytes.
  bool ok = EVP_CipherInit_ex2(ctx.get(), cipher.get(), nullptr, nullptr, enc, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
            EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), iv.empty() ? nullptr : iv.data(), enc, nullptr) == 1;
  Bytes out(input.size() + 32);
  int written = 0;
  int tail = 0;
  // With padding off, the final call fails if a block mode is left with a partial block, and that
  // ends in the exception below.
  ok = ok && EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(), static_cast<int>(input.size())) == 1 &&
       EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) == 1;
  if (!ok) throw std::runtime_error(std::string("OpenSSL cipher failed: ") + name);
  out.resize(static_cast<size_t>(written + tail));
  return out;
}

Bytes ReferenceDigest(const char* name, const Bytes& input) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (EVP_Digest(input.data(), input.size(), out.data(), &size, EVP_get_digestbyname(name), nullptr) != 1) {
    throw std::runtime_error(std::string("OpenSSL digest failed: ") + name);
  }
  out.resize(size);
  return out;
}

Bytes ReferenceHmac(const char* name, const Bytes& key, const Bytes& input) {
  // data() of an empty vector may be null, which OpenSSL can take as no key given; this byte gives
  // a valid pointer, and length 0 keeps it unread.
  static const uint8_t kNoKey = 0;
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (HMAC(EVP_get_digestbyname(name), key.empty() ? &kNoKey : key.data(), static_cast<int>(key.size()), input.data(),
           input.size(), out.data(), &size) == nullptr) {
    throw std::runtime_error(std::string("OpenSSL HMAC failed: ") + name);
  }
  out.resize(size);
  return out;
}

}  // namespace cryptotest

/*
 * Encrypts and decrypts whole 8-byte blocks with Blowfish in ECB, CBC or CFB mode. The constructor
 * mixes the key into p_ and s_ by running the cipher on its own partly built tables; afterwards
 * the methods here only read them. The buffer methods check the length, load big-endian halves,
 * apply the mode around EncryptBlock or DecryptBlock and store the result, chaining through a
 * local copy of chain_.
 */
#include "util/crypto/BlowfishCipher.h"

#include <algorithm>
#include <stdexcept>

#include "util/crypto/BlowfishPiTables.h"
#include "util/crypto/CryptoBytes.h"

namespace {

constexpr const char* kBadKeyLength = "Incorrect key length";
constexpr const char* kBadBufferLength = "Incorrect buffer length";

CBlowfishBlock LoadBlock(const uint8_t* p) { return {cryptobytes::GetBe32(p), cryptobytes::GetBe32(p + 4)}; }

void StoreBlock(uint8_t* p, const CBlowfishBlock& b) {
  cryptobytes::PutBe32(p, b.left);
  cryptobytes::PutBe32(p + 4, b.right);
}

CBlowfishBlock Xor(const CBlowfishBlock& a, const CBlowfishBlock& b) { return {a.left ^ b.left, a.right ^ b.right}; }

void CheckBufferLength(size_t length) {
  if (length == 0 || length % CBlowfishCipher::kBlockBytes != 0) throw std::invalid_argument(kBadBufferLength);
}

}  // namespace

CBlowfishCipher::CBlowfishCipher(const uint8_t* key, size_t keyLength, const CBlowfishBlock& chain) : chain_(chain) {
  // Rejecting an empty key also protects the modulo by keyLength below.
  if (keyLength == 0) throw std::invalid_argument(kBadKeyLength);
  keyLength = std::min(keyLength, kMaxKeyBytes);

  std::copy(std::begin(kBlowfishPiP), std::end(kBlowfishPiP), p_.begin());
  for (size_t box = 0; box < s_.size(); ++box) {
    std::copy(std::begin(kBlowfishPiS[box]), std::end(kBlowfishPiS[box]), s_[box].begin());
  }

  size_t k = 0;
  for (uint32_t& word : p_) {
    uint32_t keyWord = 0;
    for (int i = 0; i < 4; ++i) {
      // The key bytes repeat until all 18 words are covered: a 5-byte key k0..k4 gives k0k1k2k3,
      // then k4k0k1k2.
      keyWord = (keyWord << 8) | key[k];
      k = (k + 1) % keyLength;
    }
    word ^= keyWord;
  }

  // One block, starting at zero, is encrypted again and again, and each result replaces the next
  // two entries. Later encryptions use the entries already replaced, so the order, p_ and then the
  // four boxes, determines the final tables. This takes 9 + 512 = 521 encryptions.
  CBlowfishBlock block;
  for (size_t i = 0; i < p_.size(); i += 2) {
    EncryptBlock(block);
    p_[i] = block.left;
    p_[i + 1] = block.right;
  }
  for (auto& box : s_) {
    for (size_t i = 0; i < box.size(); i += 2) {
      EncryptBlock(block);
      box[i] = block.left;
      box[i + 1] = block.right;
    }
  }
}

uint32_t CBlowfishCipher::Round(uint32_t x) const {
  // The additions wrap modulo 2^32, and their alternation with XOR makes the grouping significant.
  return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void CBlowfishCipher::EncryptBlock(CBlowfishBlock& block) const {
  uint32_t l = block.left;
  uint32_t r = block.right;
  for (size_t i = 0; i < 16; ++i) {
    l ^= p_[i];
    r ^= Round(l);
    std::swap(l, r);
  }
  // Undoes the swap of the last round before the two remaining subkeys are applied.
  std::swap(l, r);
  r ^= p_[16];
  l ^= p_[17];
  block = {l, r};
}

void CBlowfishCipher::DecryptBlock(CBlowfishBlock& block) const {
  uint32_t l = block.left;
  uint32_t r = block.right;
  // The same network with the subkeys in reverse order; Round needs no inverse, because XORing the
  // same value twice cancels it.
  for (size_t i = 17; i > 1; --i) {
    l ^= p_[i];
    r ^= Round(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= p_[1];
  l ^= p_[0];
  block = {l, r};
}

void CBlowfishCipher::Encrypt(uint8_t* buffer, size_t length, int mode) const { Encrypt(buffer, buffer, length, mode); }

void CBlowfishCipher::Decrypt(uint8_t* buffer, size_t length, int mode) const { Decrypt(buffer, buffer, length, mode); }

// Each block is read whole before its result is written, so input and output may
// be the same buffer.
void CBlowfishCipher::Encrypt(const uint8_t* input, uint8_t* output, size_t length, int mode) const {
  CheckBufferLength(length);
  CBlowfishBlock chain = chain_;
  for (size_t at = 0; at < length; at += kBlockBytes) {
    CBlowfishBlock block = LoadBlock(input + at);
    switch (mode) {
      case kCbc:
        block = Xor(block, chain);
        EncryptBlock(block);
        chain = block;
        break;
      case kCfb:
        // The encrypted chain is the keystream, and the resulting ciphertext becomes the next
        // chain.
        EncryptBlock(chain);
        block = Xor(block, chain);
        chain = block;
        break;
      default: EncryptBlock(block); break;
    }
    StoreBlock(output + at, block);
  }
}

void CBlowfishCipher::Decrypt(const uint8_t* input, uint8_t* output, size_t length, int mode) const {
  CheckBufferLength(length);
  CBlowfishBlock chain = chain_;
  for (size_t at = 0; at < length; at += kBlockBytes) {
    // The ciphertext is kept apart from block because CBC and CFB both chain on it after block has
    // become plaintext.
    const CBlowfishBlock cipher = LoadBlock(input + at);
    CBlowfishBlock block = cipher;
    switch (mode) {
      case kCbc:
        DecryptBlock(block);
        block = Xor(block, chain);
        chain = cipher;
        break;
      case kCfb:
        // CFB decryption regenerates the encryption keystream, so it uses EncryptBlock, not
        // DecryptBlock.
        EncryptBlock(chain);
        block = Xor(cipher, chain);
        chain = cipher;
        break;
      default: DecryptBlock(block); break;
    }
    StoreBlock(output + at, block);
  }
}

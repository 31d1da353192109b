// AES with 128-, 192- and 256-bit keys: ECB on single blocks, CBC over whole
// blocks, CFB with 128-bit feedback over any number of bytes. Every entry point
// returns a status code and, when a check fails, changes nothing (object, IV,
// offset or output).
//
// Each object keeps a copy of its key and its own lookup tables, generated on its
// first cipher call; the key schedule is derived again from the stored key at
// every call. One thread at a time per object.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CAesCipher {
 public:
  static constexpr size_t kBlockBytes = 16;

  // Status codes. Checks run in this order: mode, key present, arguments; the
  // first that fails decides the code.
  enum Status : int {
    kAesOk = 0,
    kAesBadLengthOrMode = 1,  // SetKey: length not 16, 24 or 32; cipher calls: mode not 0 or 1
    kAesBadArgument = 2,      // a null pointer, or a CFB offset outside 0-15
    kAesNoKey = 4,            // CipherEcb, CipherCfb before any key
    kAesCbcNoKey = 5,         // CipherCbc before any key
    kAesCbcPartialBlock = 6,  // CipherCbc: length not a multiple of 16
  };
  enum Mode : int { kEncrypt = 0, kDecrypt = 1 };

  CAesCipher();

  // Stores the key (16, 24 or 32 bytes). A failed call keeps the previous key.
  int SetKey(const uint8_t* key, int length);

  int CipherEcb(int mode, const uint8_t* input, uint8_t* output);
  // `iv` holds the chaining value for a following call afterwards.
  int CipherCbc(int mode, size_t length, uint8_t* iv, const uint8_t* input, uint8_t* output);
  // `ivOffset` (0-15) and `iv` carry the stream position across calls, so a message
  // may be split anywhere.
  int CipherCfb(int mode, size_t length, size_t* ivOffset, uint8_t* iv, const uint8_t* input, uint8_t* output);

 private:
  struct Schedule {
    int rounds = 0;
    std::array<uint32_t, 68> keys{};
  };

  void GenerateTables();
  void DeriveEncryptSchedule(Schedule& schedule);
  void DeriveDecryptSchedule(Schedule& schedule);
  void PrepareSchedule(int mode);
  void CryptBlock(int mode, const uint8_t* input, uint8_t* output) const;
  template <bool kForward>
  void CryptBlockIn(const uint8_t* input, uint8_t* output) const;

  int keyLength_ = 0;
  std::array<uint8_t, 32> key_{};
  Schedule schedule_;
  std::array<uint8_t, 256> forwardSbox_{};
  std::array<std::array<uint32_t, 256>, 4> forwardTables_{};
  std::array<uint8_t, 256> inverseSbox_{};
  std::array<std::array<uint32_t, 256>, 4> inverseTables_{};
  std::array<uint32_t, 10> roundConstants_{};
  bool tablesReady_ = false;
};

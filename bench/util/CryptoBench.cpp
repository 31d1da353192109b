// Throughput of AES-128-CBC and SHA-256 on 1 MiB, OpenSSL as the baseline; and
// SHA-256 against the project's own SHA-512 of the same bytes, on the path the
// processor chooses and on the plain block function of processors without the SHA
// instructions.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "util/crypto/AesCipher.h"
#include "util/crypto/Sha256.h"
#include "util/crypto/Sha512.h"
#include "util/crypto/ShaCore.h"

namespace {

// 1048576 is a multiple of 16, 64 and 128, so CBC without padding and the whole-block hash loops
// below consume the entire input.
constexpr int64_t kMiB = 1 << 20;

// The standard fixes the output of mt19937, so a seed gives the same bytes in every run; each draw
// keeps its low 8 bits.
std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(count);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

const std::vector<uint8_t> kKey = RandomBytes(16, 1);
const std::vector<uint8_t> kIv = RandomBytes(16, 2);

void AesCbc(benchmark::State& state, int mode) {
  const auto input = RandomBytes(static_cast<size_t>(state.range(0)), 3);
  std::vector<uint8_t> output(input.size());
  CAesCipher aes;
  aes.SetKey(kKey.data(), 16);
  for (auto _ : state) {
    // Each pass starts from a fresh copy, so nothing the call may leave in iv carries over into
    // the next pass. The copy is inside the timed loop.
    std::vector<uint8_t> iv = kIv;
    if (aes.CipherCbc(mode, input.size(), iv.data(), input.data(), output.data()) != 0) state.SkipWithError("CBC");
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void AesCbcBaseline(benchmark::State& state, int encrypt) {
  const auto input = RandomBytes(static_cast<size_t>(state.range(0)), 3);
  // OpenSSL asks for room of one extra cipher block in the output of an update, hence the 16
  // bytes.
  std::vector<uint8_t> output(input.size() + 16);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  for (auto _ : state) {
    int written = 0;
    // The context carries the chaining block from one update to the next, so it is initialised
    // again in each pass to restart from kIv. Padding is turned off after that: random input has
    // no valid padding to decrypt, and with padding on a decrypting update would hold back the
    // last block. The single update thus puts out all 65536 blocks of 1 MiB, and no final call is
    // needed.
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, kKey.data(), kIv.data(), encrypt) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), output.data(), &written, input.data(), static_cast<int>(input.size())) != 1) {
      state.SkipWithError("OpenSSL CBC");
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_AesCbcEncrypt(benchmark::State& state) { AesCbc(state, CAesCipher::kEncrypt); }
void BM_AesCbcEncrypt_Baseline(benchmark::State& state) { AesCbcBaseline(state, 1); }
void BM_AesCbcDecrypt(benchmark::State& state) { AesCbc(state, CAesCipher::kDecrypt); }
void BM_AesCbcDecrypt_Baseline(benchmark::State& state) { AesCbcBaseline(state, 0); }

void BM_Sha256(benchmark::State& state) {
  const auto input = RandomBytes(static_cast<size_t>(state.range(0)), 4);
  uint8_t digest[32];
  const CSha256 sha;
  for (auto _ : state) {
    // The length is passed as a signed 32-bit number, so an Arg must stay below 2 GiB.
    sha.Digest(input.data(), static_cast<int32_t>(input.size()), digest, 0);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Sha256_Baseline(benchmark::State& state) {
  const auto input = RandomBytes(static_cast<size_t>(state.range(0)), 4);
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    if (EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
      state.SkipWithError("OpenSSL SHA-256");
    }
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// SHA-256 should cost no more per byte than SHA-512 does.
void BM_Sha256AgainstSha512(benchmark::State& state) { BM_Sha256(state); }

// BM_Sha256AgainstSha512 only runs BM_Sha256 again, under a name that pairs with this one. Seed 4
// gives both the same input.
void BM_Sha256AgainstSha512_Baseline(benchmark::State& state) {
  const auto input = RandomBytes(static_cast<size_t>(state.range(0)), 4);
  uint8_t digest[CSha512::kSha512Bytes];
  for (auto _ : state) {
    CSha512::Digest(input.data(), static_cast<int32_t>(input.size()), digest, 0);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The plain SHA-256 block function against SHA-512's over the same whole blocks:
// what a processor without the SHA instructions pays per byte.
void BM_Sha256PlainAgainstSha512(benchmark::State& state) {
  const auto input = RandomBytes(static_cast<size_t>(state.range(0)), 4);
  uint32_t hash[8];
  // The state is set once and never reset, so each pass chains on from the one before and its work
  // cannot be dropped as repeated. No padding or length block is added, so the result is not the
  // digest of the input.
  std::copy(shacore::kSha256Initial, shacore::kSha256Initial + 8, hash);
  for (auto _ : state) {
    // The bound leaves out a partial last block, which would be read past the end of the input; 1
    // MiB makes 16384 calls.
    for (size_t at = 0; at + 64 <= input.size(); at += 64) shacore::Sha256CompressPortable(hash, input.data() + at);
    benchmark::DoNotOptimize(hash);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Sha256PlainAgainstSha512_Baseline(benchmark::State& state) {
  const auto input = RandomBytes(static_cast<size_t>(state.range(0)), 4);
  uint64_t hash[8];
  std::copy(shacore::kSha512Initial, shacore::kSha512Initial + 8, hash);
  for (auto _ : state) {
    // SHA-512 blocks are twice as long, so the same 1 MiB takes 8192 calls.
    for (size_t at = 0; at + 128 <= input.size(); at += 128) shacore::Sha512Compress(hash, input.data() + at);
    benchmark::DoNotOptimize(hash);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

// The argument comes back as state.range(0), which sets both the input size and the byte count
// behind the reported throughput.
BENCHMARK(BM_AesCbcEncrypt)->Arg(kMiB);
BENCHMARK(BM_AesCbcEncrypt_Baseline)->Arg(kMiB);
BENCHMARK(BM_AesCbcDecrypt)->Arg(kMiB);
BENCHMARK(BM_AesCbcDecrypt_Baseline)->Arg(kMiB);
BENCHMARK(BM_Sha256)->Arg(kMiB);
BENCHMARK(BM_Sha256_Baseline)->Arg(kMiB);
BENCHMARK(BM_Sha256AgainstSha512)->Arg(kMiB);
BENCHMARK(BM_Sha256AgainstSha512_Baseline)->Arg(kMiB);
BENCHMARK(BM_Sha256PlainAgainstSha512)->Arg(kMiB);
BENCHMARK(BM_Sha256PlainAgainstSha512_Baseline)->Arg(kMiB);

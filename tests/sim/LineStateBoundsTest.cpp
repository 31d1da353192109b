// What a saved line may restore: a file that names one block from many fields is
// refused before the reader copies anything (it ran out of memory before), and a
// real line as large as the program makes one still saves and loads.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/BbtRegion.h"
#include "sim/BurnInLogs.h"
#include "sim/FirmwareImageBuilder.h"
#include "sim/LineState.h"
#include "sim/LineStateFields.h"
#include "sim/SimLine.h"
#include "sim/SimTestLine.h"
#include "support/TempDir.h"

#if defined(__SANITIZE_ADDRESS__)
#define FERRO_BOUNDS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FERRO_BOUNDS_UNDER_ASAN 1
#endif
#endif

namespace linestatebounds {

using sim::linestate::Field;
using sim::linestate::FieldWriter;
using sim::linestate::ValueWriter;

constexpr uint16_t kBlobTag = 0x0004, kSlotTag = 0x0010, kDriveTag = 0x0110, kFlashBlockTag = 0x0251;

std::vector<Field> Split(const uint8_t* data, size_t size) {
  std::vector<Field> fields;
  std::string error;
  EXPECT_TRUE(sim::linestate::SplitFields(data, size, fields, error)) << error;
  return fields;
}

std::vector<uint8_t> WithHead(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> file(sim::kLineStateMagic, sim::kLineStateMagic + sizeof sim::kLineStateMagic);
  const std::vector<uint8_t> head = ValueWriter()
                                        .U32(sim::kLineStateVersion)
                                        .U32(static_cast<uint32_t>(payload.size()))
                                        .U32(sim::ImageCrc32(payload.data(), payload.size()))
                                        .Bytes();
  file.insert(file.end(), head.begin(), head.end());
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

// The line's own save with one more block of `blobBytes`, which the first drive
// names from `times` flash block fields: a small file that names far more.
std::vector<uint8_t> NamingOneBlock(sim::SimLine& line, size_t blobBytes, int times) {
  const std::vector<uint8_t> saved = sim::SaveLineState(line);
  const std::vector<Field> fields =
      Split(saved.data() + sim::kLineStateHeaderBytes, saved.size() - sim::kLineStateHeaderBytes);
  uint32_t blobs = 0;
  for (const Field& f : fields) blobs += f.tag == kBlobTag ? 1 : 0;
  FieldWriter payload;
  bool first = true;
  for (const Field& f : fields) {
    if (f.tag != kSlotTag || !first) {
      payload.Raw(f.tag, f.Bytes());
      continue;
    }
    payload.Raw(kBlobTag, std::vector<uint8_t>(blobBytes, 0x5A));  // blob number `blobs`
    first = false;
    FieldWriter slot;
    for (const Field& s : Split(f.data, f.size)) {
      if (s.tag != kDriveTag) {
        slot.Raw(s.tag, s.Bytes());
        continue;
      }
      FieldWriter drive;
      for (const Field& d : Split(s.data, s.size)) drive.Raw(d.tag, d.Bytes());
      for (int i = 0; i < times; ++i)
        drive.Raw(kFlashBlockTag, ValueWriter().U32(1000 + static_cast<uint32_t>(i)).U32(blobs).Bytes());
      slot.Group(kDriveTag, drive);
    }
    payload.Group(kSlotTag, slot);
  }
  return WithHead(payload.Bytes());
}

// Heap bytes in use (all arenas, and blocks mapped on their own).
size_t HeapInUse() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Runs `read` in a child process with its address space held to what it has now
// and `more` bytes (256 MiB unless told; where AddressSanitizer keeps its own large
// mappings the limit is left off); the child's exit status, or 128 and the signal
// that ended it.
template <typename Read>
int InSmallAddressSpace(Read read, [[maybe_unused]] rlim_t more = 256ul << 20) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
#if !defined(FERRO_BOUNDS_UNDER_ASAN)
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + more;
    const rlimit small{limit, limit};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &small) != 0) ::_exit(100);
#endif
    ::_exit(read());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

constexpr const char* kEightSlots = "[line]\nname = eight\nslots = 8\nmode = tester\n";

// 1.4 MB that name 3 GiB: refused at once, in a child that could not have taken
// the memory, with the slot and the sizes named; the line stays as built.
TEST(LineStateBoundsTest, AFileNamingOneBlockFromManyFieldsIsRefusedBeforeAnyCopy) {
  simtest::SimTestLine line(kEightSlots);
  const std::vector<uint8_t> file = NamingOneBlock(line.line(), 1u << 20, 3000);
  EXPECT_LT(file.size(), 1500000u);
  const std::vector<uint8_t> built = sim::SaveLineState(line.line());
  std::string error;
  const int status = InSmallAddressSpace([&] {
    std::string why;
    const size_t heapBefore = HeapInUse();
    const bool restored = sim::RestoreLineState(line.line(), file, why);
    if (HeapInUse() - heapBefore > (64u << 20)) return 3;
    if (restored) return 1;
    std::fprintf(stderr, "%s\n", why.c_str());
    return why.find("slot 1: its drive names 3000.0 MiB of saved blocks") != std::string::npos ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "0: refused with its reason; 1: restored; 2: another reason; 3: took over 64 MiB; "
                          "134: out of memory";
  EXPECT_FALSE(sim::RestoreLineState(line.line(), file, error));
  EXPECT_NE(error.find("more than a drive of this line holds"), std::string::npos) << error;
  EXPECT_EQ(sim::SaveLineState(line.line()), built);

  // The same block named a few times is within what a drive may hold.
  EXPECT_TRUE(sim::RestoreLineState(line.line(), NamingOneBlock(line.line(), 1u << 20, 3), error)) << error;
}

// The line's own save followed by `bytes` of empty blob fields (6 bytes each, an
// entry of the reader's each): well inside the line's size bound.
std::vector<uint8_t> WithManySmallFields(sim::SimLine& line, size_t bytes) {
  const std::vector<uint8_t> saved = sim::SaveLineState(line);
  std::vector<uint8_t> payload(saved.begin() + sim::kLineStateHeaderBytes, saved.end());
  const uint8_t empty[6] = {kBlobTag & 0xFF, kBlobTag >> 8, 0, 0, 0, 0};
  for (size_t n = 0; n < bytes / sizeof empty; ++n) payload.insert(payload.end(), empty, empty + sizeof empty);
  return WithHead(payload);
}

// A file of many small fields inside the line's size bound: an entry for each
// field made the reader keep four times the file beside it (and the file twice
// while it read it), so a large one ended in bad_alloc instead of a refusal. It
// is refused before the fields are kept, from memory and from the tool folder,
// where the reader keeps the file once and little beside it.
TEST(LineStateBoundsTest, AFileOfManySmallFieldsIsRefusedBeforeItsFieldsAreKept) {
  simtest::SimTestLine line(kEightSlots);
  const std::vector<uint8_t> built = sim::SaveLineState(line.line());
  const std::vector<uint8_t> file = WithManySmallFields(line.line(), 48u << 20);
  const auto refusedWithItsReason = [](bool restored, const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    if (restored) return 1;
    return why.find("its fields would take 192.") != std::string::npos &&
                   why.find("to read, more than its own size (48.") != std::string::npos
               ? 0
               : 2;
  };
  int status = InSmallAddressSpace([&] {
    std::string why;
    const size_t heapBefore = HeapInUse();
    const bool restored = sim::RestoreLineState(line.line(), file, why);
    if (HeapInUse() - heapBefore > (8u << 20)) return 3;
    return refusedWithItsReason(restored, why);
  });
  EXPECT_EQ(status, 0) << "0: refused with its reason; 1: restored; 2: another reason; 3: kept over 8 MiB; "
                          "134: out of memory";

  testsupport::TempDir dir;
  const std::string path = dir.file(sim::kLineStateFileName);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // The file once, and a quarter of it more.
  status = InSmallAddressSpace(
      [&] {
        bool loaded = true;
        std::string why;
        const bool restored = sim::LoadLineStateFile(line.line(), path, loaded, why);
        return refusedWithItsReason(restored || loaded, why);
      },
      file.size() + file.size() / 4);
  EXPECT_EQ(status, 0) << "0: refused with its reason; 1: restored; 2: another reason; 134: out of memory";
  EXPECT_EQ(sim::SaveLineState(line.line()), built) << "the line stays as built";
}

// A file larger than the line's largest save is refused before it is read: in
// the tool folder (a sparse 4 GiB file, never read) and in memory.
TEST(LineStateBoundsTest, AFileLargerThanTheLinesLargestSaveIsRefused) {
  simtest::SimTestLine line("[line]\nname = one\nslots = 1\nmode = tester\n");
  {
    testsupport::TempDir dir;
    const std::string path = dir.file(sim::kLineStateFileName);
    std::ofstream(path, std::ios::binary) << "FERROSIM";
    std::filesystem::resize_file(path, 4ull << 30);
    bool loaded = true;
    std::string error;
    EXPECT_FALSE(sim::LoadLineStateFile(line.line(), path, loaded, error));
    EXPECT_FALSE(loaded);
    EXPECT_NE(error.find("is larger (4096.0 MiB) than a saved line of this line can be"), std::string::npos) << error;
  }
  // Only the head's length is looked at before the size is.
  std::vector<uint8_t> file = WithHead({});
  file.resize(file.size() + (128u << 20));
  std::string error;
  EXPECT_FALSE(sim::RestoreLineState(line.line(), file, error));
  EXPECT_NE(error.find("than a saved line of this line can be"), std::string::npos) << error;
}

// Every drive as full as the program leaves one: the firmware the program's image
// buffer holds on the flash and as a microcode image (one image for the line, as
// the program loads it), a table built, the whole burn-in's logs, the data-path
// test's 1 MiB pattern and the burn-in's 128 KiB one, all 256 info pages; the
// table, the patterns and the pages each drive's own.
void Fill(sim::DriveState& d, int n) {
  d.features.flashHead.assign(sim::kFwCodeHeadSize, 0xF0);
  for (uint32_t b = 0; b < (2u << 20) / sim::kFwFlashBlockBytes; ++b)
    d.features.flashImage[b].assign(sim::kFwFlashBlockBytes, static_cast<uint8_t>(b));
  d.features.microcode.assign(2u << 20, 0xF1);
  sim::EnsureBbtRegion(d);
  d.bbt.area[0] = static_cast<uint8_t>(n);
  d.burnIn = sim::BuildBurnInLogs(d.burnInRun.plan, d.geometry);
  for (int page = 0; page < 256; ++page) d.infoPages[static_cast<uint8_t>(page)].assign(512, static_cast<uint8_t>(n));
  const std::vector<uint8_t> dma(1u << 20, static_cast<uint8_t>(n)), burnIn(128u << 10, static_cast<uint8_t>(n + 1));
  d.userData.Write(0, static_cast<uint32_t>(dma.size() / 512), dma.data());
  d.userData.Write(1u << 20, static_cast<uint32_t>(burnIn.size() / 512), burnIn.data());
}

TEST(LineStateBoundsTest, TheLargestRealLinesStillSaveAndLoad) {
  const struct {
    const char* what;
    std::string scenario;
  } cases[] = {
      {"32 slots of the sample recipe's flash",
       "[line]\nname = full\nslots = 32\nmode = tester\n[defaults]\nce_count = 4\ndies = 1\nplanes = 2\n"
       "blocks_per_die = 4096\npages_per_block = 256\npage_kb = 16\ncell = tlc\n"},
      // The largest flash a scenario describes: its table is 32 MiB.
      {"the largest flash",
       "[line]\nname = largest\nslots = 1\nmode = tester\n[defaults]\nce_count = 64\ndies = 8\nplanes = 4\n"
       "blocks_per_die = 1048576\npages_per_block = 4096\npage_kb = 16\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> saved;
    {
      simtest::SimTestLine line(c.scenario);
      for (int n = 1; n <= line.line().SlotCount(); ++n) Fill(line.slot(n).Drive().State(), n);
      saved = sim::SaveLineState(line.line());
    }
    simtest::SimTestLine line(c.scenario);
    std::string error;
    ASSERT_TRUE(sim::RestoreLineState(line.line(), saved, error)) << error;
    for (int n = 1; n <= line.line().SlotCount(); ++n) {
      const sim::DriveState& d = line.slot(n).Drive().State();
      EXPECT_EQ(d.features.flashImage.size(), 32u) << n;
      EXPECT_EQ(d.bbt.area.at(0), static_cast<uint8_t>(n)) << n;
      EXPECT_EQ(d.infoPages.size(), 256u) << n;
    }
  }
}

}  // namespace linestatebounds

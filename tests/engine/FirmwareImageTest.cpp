// Firmware image files: descrambling, sums, the header check with every message,
// and the loader on generated files: single images, collections by bin type, the
// fallback folder, and files that are cut, forged or too large.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/formats/FirmwareImage.h"
#include "platform/Paths.h"
#include "sim/FirmwareImageBuilder.h"

using enginetest::EngineFixture;

namespace {

void PutBe32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A descrambled file made valid again after a change: checksum restamped.
std::vector<uint8_t> Finish(std::vector<uint8_t> plain) {
  sim::StampFileChecksum(plain);
  sim::ScrambleImageFile(plain);
  return plain;
}

}  // namespace

TEST(FirmwareImageFormat, DescrambleSumsAndCrc) {
  std::vector<uint8_t> d = {0x00, 0x00, 0xFF, 0x12};
  fwimage::Descramble(d.data(), d.size());
  EXPECT_EQ(d, (std::vector<uint8_t>{0xFF, 0xFE, 0x02, 0xEE}));
  fwimage::Descramble(d.data(), d.size());
  EXPECT_EQ(d, (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0x12}));
  // Position 256 scrambles with 0 again.
  std::vector<uint8_t> long_(257, 0);
  fwimage::Descramble(long_.data(), long_.size());
  EXPECT_EQ(long_[256], 0xFF);

  std::vector<uint8_t> bytes(300, 0xFF);  // 76,500 wraps to 10,964
  EXPECT_EQ(fwimage::ByteSum16(bytes.data(), bytes.size()), 76500 % 65536);

  // Word-wise MSB-first CRC-32 equals CRC-32/MPEG-2 of the big-endian bytes "12345678".
  const uint32_t words[] = {0x31323334, 0x35363738};
  EXPECT_EQ(CMPEngine::Crc32Words(words, 2, 0xFFFFFFFFu), 0x49E3C2FBu);
  EXPECT_EQ(CMPEngine::Crc32Words(words, 0, 0xDEADBEEFu), 0xDEADBEEFu);
}

TEST(FirmwareImageFormat, FileChecksumEndsAtTheFirstNonDigit) {
  // "12345" and eight blanks; every other byte adds up to exactly 12,345.
  std::vector<uint8_t> file(400, 0);
  std::memcpy(file.data() + 35, "12345        ", 13);
  uint32_t left = 12345;
  for (size_t i = 0; i < file.size() && left > 0; ++i) {
    if (i >= 35 && i < 48) continue;
    file[i] = static_cast<uint8_t>(std::min<uint32_t>(left, 255));
    left -= file[i];
  }
  fwimage::FileChecksum sum = fwimage::ComputeFileChecksum(file.data(), file.size());
  EXPECT_EQ(sum.stored, 12345);
  EXPECT_EQ(sum.computed, 12345u);
  EXPECT_TRUE(sum.Matches());
  std::memcpy(file.data() + 35, "12345xyz67   ", 13);  // digits after a non-digit do not count
  EXPECT_TRUE(fwimage::ComputeFileChecksum(file.data(), file.size()).Matches());
  file[399] = 1;
  EXPECT_FALSE(fwimage::ComputeFileChecksum(file.data(), file.size()).Matches());
  // Shorter than the checksum field: no checksum at all.
  EXPECT_FALSE(fwimage::ComputeFileChecksum(file.data(), 47).present);
}

// Every rule of the header check on generated images, with its message.
TEST(FirmwareImageFormat, HeaderCheckMessages) {
  const std::vector<uint8_t> good = sim::BuildImage({});
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    int selector;
    bool requireRdt;
    const char* message;  // empty: passes
  } cases[] = {
      {"generated image", [](auto&) {}, 0, false, ""},
      {"normal sum", [](auto&) {}, 1, false, ""},
      {"no 55 AA", [](auto& d) { d[511] = 0xAB; }, 0, false, "BINHeaderCheck: Invalid Header(Don't have 55AA) !!!"},
      {"MP image where RDT is demanded", [](auto&) {}, 0, true, "BINHeaderCheck: NOT RDT FW.(Byte-97~99) !!!"},
      {"IC type 0C26", [](auto& d) { d[3] = 0x26; }, 0, false,
       "BINHeaderCheck: IC Type on Header NOT correct -(3110) !!!"},
      {"dash version sb",
       [](auto& d) {
         d[21] = 's';
         d[22] = 'b';
       },
       0, false, ""},
      {"dash version SC", [](auto& d) { d[22] = 'C'; }, 0, false,
       "BINHeaderCheck: IC dash ver. on Header NOT SB -(SC) !!!"},
      {"one byte too many", [](auto& d) { d.push_back(0); }, 0, false, ""},  // message checked below
      {"PRAM sum", [](auto& d) { d[11] ^= 0x01; }, 0, false, ""},
      {"normal sum broken", [](auto& d) { d[19] ^= 0x10; }, 1, false, ""},
      {"selector 4 skips both sums",
       [](auto& d) {
         d[11] ^= 1;
         d[19] ^= 1;
       },
       4, false, ""},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> d = good;
    c.change(d);
    fwimage::HeaderCheck check = fwimage::CheckHeader(d.data(), d.size(), c.selector, c.requireRdt);
    if (std::string(c.name) == "one byte too many") {
      EXPECT_FALSE(check.ok);
      EXPECT_EQ(check.message, "Check File Size NOT matched: " + std::to_string(d.size() - 512) + " != " +
                                   std::to_string(check.pramSize) + "+" + std::to_string(check.normalSize) + " !!!\n");
      continue;
    }
    if (std::string(c.name) == "PRAM sum" || std::string(c.name) == "normal sum broken") {
      EXPECT_FALSE(check.ok) << c.name;
      const bool pram = c.selector == 0;
      const size_t at = pram ? 11 : 18;
      const uint8_t* code = d.data() + 512 + (pram ? 0 : check.pramSize);
      char expected[128];
      std::snprintf(expected, sizeof expected, "BINHeaderCheck: %s Code CHKSUM NOT matched (%04x-%04x) !!!",
                    pram ? "PRAM" : "Normal", (d[at] << 8) | d[at + 1],
                    fwimage::ByteSum16(code, pram ? check.pramSize : check.normalSize));
      EXPECT_EQ(check.message, expected);
      continue;
    }
    EXPECT_EQ(check.ok, std::string(c.message).empty()) << c.name;
    EXPECT_EQ(check.message, c.message) << c.name;
  }

  // The RDT flag is recorded even when a later rule fails.
  sim::FirmwareImageSpec rdt;
  rdt.rdt = true;
  std::vector<uint8_t> d = sim::BuildImage(rdt);
  d[2] = 0;
  fwimage::HeaderCheck check = fwimage::CheckHeader(d.data(), d.size(), 0, true);
  EXPECT_FALSE(check.ok);
  EXPECT_TRUE(check.rdtImage);
  // Shorter than a header: refused, nothing read past the end.
  EXPECT_FALSE(fwimage::CheckHeader(d.data(), 0, 4, false).ok);
  EXPECT_EQ(fwimage::CheckHeader(d.data(), 100, 4, false).message,
            "BINHeaderCheck: Image too short for its header (100 bytes) !!!");
}

// The header as the simulator's builder lays it, byte by byte, and the check reading
// the same bytes back: both go through one layout, so a place moved in it shows
// here. Bytes not listed are 0.
TEST(FirmwareImageFormat, HeaderBytesAsLaidAndRead) {
  sim::FirmwareImageSpec spec;
  spec.name = "RDTS1.03";
  spec.rdt = true;
  spec.buildTime = {0x20, 0x18, 0x10, 0x05, 0x10, 0x30, 0x45};
  const std::vector<uint8_t> image = sim::BuildImage(spec);
  ASSERT_EQ(image.size(), 512u + 0x1C200 + 0x24400);

  struct Field {
    size_t at;
    std::vector<uint8_t> bytes;
  };
  const Field golden[] = {
      {0, {'P', 'S', 0x0C, 0x27}},          // magic, IC type
      {7, {0x00, 0x01, 0xC2, 0x00}},        // PRAM code size 0x1C200
      {11, {0x81, 0x0D}},                   // PRAM code sum
      {14, {0x00, 0x02, 0x44, 0x00}},       // normal code size 0x24400
      {18, {0x1B, 0x42}},                   // normal code sum
      {21, {'S', 'B'}},                     // dash version
      {35, std::vector<uint8_t>(13, ' ')},  // file checksum, stamped in the file only
      {64, {'S', 'B', 'B', 'M', '0', '0', '.', '6', '/', 'R', 'D', 'T', 'S', '1', '.', '0', '3'}},
      {97, {'R', 'D', 'T'}},
      {503, {0x20, 0x18, 0x10, 0x05, 0x10, 0x30, 0x45}},  // build time
      {510, {0x55, 0xAA}},
  };
  std::vector<uint8_t> expected(512, 0);
  for (const Field& f : golden) std::copy(f.bytes.begin(), f.bytes.end(), expected.begin() + f.at);
  const std::vector<uint8_t> header(image.begin(), image.begin() + 512);
  for (size_t i = 0; i < 512; ++i) EXPECT_EQ(header[i], expected[i]) << "header byte " << i;

  const fwimage::HeaderCheck check = fwimage::CheckHeader(image.data(), image.size(), 0, true);
  EXPECT_TRUE(check.ok) << check.message;
  EXPECT_TRUE(check.rdtImage);
  EXPECT_EQ(check.pramSize, 0x1C200u);
  EXPECT_EQ(check.normalSize, 0x24400u);
  EXPECT_EQ(fwimage::CheckHeader(image.data(), image.size(), 1, true).message, "");
  EXPECT_TRUE(fwimage::IsSingleImage(image.data(), image.size()));
}

class FirmwareLoadTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    engine_ = RunEngine();
    engine_->WriteReport("START", true);
  }
  void WriteBinary(const std::string& name, const std::vector<uint8_t>& data) {
    std::string path = dir_.file(name);
    std::string folder = path.substr(0, path.find_last_of('/'));
    std::string cmd = "mkdir -p '" + folder + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  void SetParamKey(const std::string& key, const std::string& value) {
    WriteFile("param.ini", "[Device Info]\r\nControllerType=QX7310\r\n" + key + "=" + value + "\r\n");
  }
  CMPEngine::FirmwareLoadRequest Request(const std::string& binType = "") {
    CMPEngine::FirmwareLoadRequest r;
    r.iniKey = "ISP_MPBINCode";
    r.binType = binType;
    r.letter = 'C';
    r.retryLine = "ISPPRAM, retry Create BIN File handle!!";
    r.reportPath = true;
    r.checksumMessageBox = true;
    return r;
  }
  bool Load(const CMPEngine::FirmwareLoadRequest& r) { return engine_->LoadFirmwareImage(r, length_); }

  std::unique_ptr<CMPEngine> engine_;
  uint32_t length_ = 0;
};

TEST_F(FirmwareLoadTest, SingleImageFromTheGivenPathOrTheToolFolder) {
  sim::FirmwareImageSpec spec;
  const std::vector<uint8_t> image = sim::BuildImage(spec);
  WriteBinary("fw/QX_MP.bin", sim::BuildSingleImageFile(spec));
  SetParamKey("ISP_MPBINCode", ".\\fw\\QX_MP.bin   ");
  ASSERT_TRUE(Load(Request()));
  ASSERT_EQ(length_, image.size());
  // The image as descrambled, with its checksum text.
  EXPECT_EQ(0, std::memcmp(engine_->m_PageAreaBase[0].data(), "PS", 2));
  EXPECT_EQ(0, std::memcmp(engine_->m_PageAreaBase[0].data() + 48, image.data() + 48, image.size() - 48));
  EXPECT_TRUE(engine_->BINHeaderCheck(engine_->m_PageAreaBase[0].data(), length_, 0, false));
  EXPECT_EQ(engine_->m_PramCodeSize, 0x4000u + 0x10000 + 0x8200);
  EXPECT_EQ(engine_->m_NormalCodeSize, 0x4000u + 0x20400);
  EXPECT_EQ(engine_->m_bRdtImage, 0);
  EXPECT_NE(Report().find("   .\\fw\\QX_MP.bin \r\n"), std::string::npos);

  // Missing at the given path: the file of that name in the tool folder.
  WriteBinary("drive_c/Tool/Other.bin", sim::BuildSingleImageFile(spec));
  SetParamKey("ISP_MPBINCode", "D:\\gone\\Other.bin");
  length_ = 0;
  ASSERT_TRUE(Load(Request()));
  EXPECT_EQ(length_, image.size());
}

TEST_F(FirmwareLoadTest, OpenFailuresByOpenMode) {
  SetParamKey("ISP_MPBINCode", ".\\none\\X.bin");
  ASSERT_FALSE(Load(Request()));
  EXPECT_EQ(engine_->Result().code, "S_C01");
  EXPECT_EQ(engine_->Result().message,
            "Create MP BIN File handle Failed: INVALID_HANDLE_VALUE. ErrorCode : 2 \r\n     " +
                plat::ToHostPath(".\\none\\X.bin") + "\r\n     " + plat::ToHostPath("C:\\Tool\\X.bin"));
  size_t first = Report().find("ISPPRAM, retry Create BIN File handle!!");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(Report().find("ISPPRAM, retry Create BIN File handle!!", first + 1), std::string::npos);

  auto r = Request();
  r.letter = 'F';
  r.openMode = CMPEngine::FirmwareOpenMode::GivenThenFallback;
  ASSERT_FALSE(Load(r));
  EXPECT_EQ(engine_->Result().code, "S_F01");
  EXPECT_EQ(engine_->Result().message, "Create MP BIN File handle Failed: INVALID_HANDLE_VALUE.");

  // The bring-up form opens the given path only: a copy in the tool folder is not used.
  WriteBinary("drive_c/Tool/X.bin", sim::BuildSingleImageFile({}));
  r.openMode = CMPEngine::FirmwareOpenMode::GivenOnly;
  EXPECT_FALSE(Load(r));
  r.openMode = CMPEngine::FirmwareOpenMode::GivenThenFallback;
  EXPECT_TRUE(Load(r));

  // A file marked read-only cannot be loaded: the open asks for write access.
  WriteBinary("ro/R.bin", sim::BuildSingleImageFile({}));
  ASSERT_EQ(::chmod(dir_.file("ro/R.bin").c_str(), 0444), 0);
  SetParamKey("ISP_MPBINCode", ".\\ro\\R.bin");
  r.openMode = CMPEngine::FirmwareOpenMode::GivenOnly;
  EXPECT_FALSE(Load(r));
  EXPECT_EQ(engine_->Result().code, "S_F01");

  // The two-pass message names the system error as every other message does:
  // access denied is 5 (not the host's own number for it).
  WriteBinary("drive_c/Tool/R.bin", sim::BuildSingleImageFile({}));
  ASSERT_EQ(::chmod(dir_.file("drive_c/Tool/R.bin").c_str(), 0444), 0);
  r.openMode = CMPEngine::FirmwareOpenMode::TwoPasses;
  EXPECT_FALSE(Load(r));
  EXPECT_NE(engine_->Result().message.find("ErrorCode : 5 \r\n     " + plat::ToHostPath(".\\ro\\R.bin")),
            std::string::npos)
      << engine_->Result().message;
}

// Files that are empty, fail their checksum, are cut or forged, or are too large:
// each refused with a code and a clear message, nothing copied past an end.
TEST_F(FirmwareLoadTest, BadFilesAreRefused) {
  const std::vector<uint8_t> mp = sim::BuildImage({});
  sim::FirmwareImageSpec big;
  big.normalDataBytes = 2u << 20;  // the image exceeds the 2 MiB buffer
  std::vector<uint8_t> oversizedCollectionEntry;
  {
    std::vector<uint8_t> c = sim::BuildCollectionFile({}, {{"AD01", mp}});
    sim::ScrambleImageFile(c);
    PutBe32(c, 48 + 8, 3u << 20);  // the entry claims 3 MiB
    oversizedCollectionEntry = Finish(c);
  }
  std::vector<uint8_t> entryPastEnd;
  {
    std::vector<uint8_t> c = sim::BuildCollectionFile({}, {{"AD01", mp}});
    sim::ScrambleImageFile(c);
    PutBe32(c, 48 + 12, 0xFFFFFF00u);  // offset + size wraps in 32 bits
    entryPastEnd = Finish(c);
  }
  std::vector<uint8_t> directoryPastEnd;
  {
    std::vector<uint8_t> c = sim::BuildCollectionFile({}, {{"AD01", mp}});
    sim::ScrambleImageFile(c);
    PutBe32(c, 0, 0x10000000u);  // 2^28 directory entries
    directoryPastEnd = Finish(c);
  }
  std::vector<uint8_t> badChecksum = sim::BuildSingleImageFile({});
  badChecksum[1000] ^= 0x01;

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* code;
    std::string messageStart;
  } cases[] = {
      {"empty", {}, "S_C04", "Read MP BIN File fail: Byte=0."},
      {"checksum", badChecksum, "S_C06", "MP Bin Code Fail"},
      {"single image above 2 MiB", sim::BuildSingleImageFile(big), "S_C06",
       "BIN image of " + std::to_string(sim::BuildImage(big).size()) + " bytes exceeds the image buffer"},
      {"entry above 2 MiB", oversizedCollectionEntry, "S_C06", "BIN collection: entry AD01"},
      {"entry past the end", entryPastEnd, "S_C06", "BIN collection: entry AD01 (offset 4294967040"},
      {"directory past the end", directoryPastEnd, "S_C06", "BIN collection: 0 records and 268435456 directory"},
  };
  for (const Case& c : cases) {
    WriteBinary("bad.bin", c.file);
    SetParamKey("ISP_MPBINCode", ".\\bad.bin");
    std::memset(engine_->m_PageAreaBase[0].data(), 0x5A, 16);
    messages_->Clear();
    length_ = 77;
    EXPECT_FALSE(Load(Request("AD01"))) << c.name;
    EXPECT_EQ(engine_->Result().code, c.code) << c.name;
    EXPECT_EQ(engine_->Result().message.substr(0, c.messageStart.size()), c.messageStart) << c.name;
    EXPECT_EQ(length_, 0u) << c.name;
    EXPECT_EQ(engine_->m_PageAreaBase[0].data()[0], 0x5A) << c.name;  // the buffer kept as it was
  }
  // The checksum failure shows its box.
  WriteBinary("bad.bin", badChecksum);
  messages_->Clear();
  Load(Request());
  EXPECT_TRUE(messages_->Saw("MP Bin Code Fail"));
}

TEST_F(FirmwareLoadTest, CollectionByBinTypeAndByFlashId) {
  sim::FirmwareImageSpec rdtSpec;
  rdtSpec.rdt = true;
  rdtSpec.name = "RDTS1.03";
  const std::vector<uint8_t> mp = sim::BuildImage({});
  const std::vector<uint8_t> rdt = sim::BuildImage(rdtSpec);
  WriteBinary("fw/All.bin", sim::BuildCollectionFile({{"AD01", {0x98, 0x3C, 0x98, 0xB3, 0x76, 0x72, 0x08}},
                                                      {"AD02", {0x2C, 0xA4, 0x64, 0x32, 0xAA, 0x04, 0x00}}},
                                                     {{"AD01", mp}, {"AD02", rdt}}));
  SetParamKey("ISP_MPBINCode", ".\\fw\\All.bin");

  ASSERT_TRUE(Load(Request("AD02  ")));  // trailing blanks removed
  ASSERT_EQ(length_, rdt.size());
  EXPECT_EQ(0, std::memcmp(engine_->m_PageAreaBase[0].data(), rdt.data(), rdt.size()));
  EXPECT_TRUE(engine_->BINHeaderCheck(engine_->m_PageAreaBase[0].data(), length_, 1, true));
  EXPECT_EQ(engine_->m_bRdtImage, 1);

  // The bin type matches exactly, case included: "ad01" finds nothing, and the
  // header check that follows fails on the empty image.
  ASSERT_TRUE(Load(Request("ad01")));
  EXPECT_EQ(length_, 0u);
  EXPECT_FALSE(engine_->BINHeaderCheck(engine_->m_PageAreaBase[0].data(), length_, 0, false));
  EXPECT_EQ(engine_->Result().code, "S_x06");

  // By the drive's flash ID through the records.
  auto r = Request();
  r.chooseByFlashId = true;
  r.flashIdText = "2C A4 64 32 AA 04 00";
  ASSERT_TRUE(Load(r));
  EXPECT_EQ(length_, rdt.size());
  r.flashIdText = "98 3c 98 b3 76 72 08";
  ASSERT_TRUE(Load(r));
  EXPECT_EQ(length_, mp.size());
  r.flashIdText = "00 00 00 00 00 00 00";
  ASSERT_TRUE(Load(r));
  EXPECT_EQ(length_, 0u);

  // An empty collection (no records, no directory).
  WriteBinary("fw/Empty.bin", sim::BuildCollectionFile({}, {}));
  SetParamKey("ISP_MPBINCode", ".\\fw\\Empty.bin");
  ASSERT_TRUE(Load(Request("AD01")));
  EXPECT_EQ(length_, 0u);
  EXPECT_FALSE(engine_->BINHeaderCheck(engine_->m_PageAreaBase[0].data(), length_, 0, false));
}

TEST(FirmwareImageSamples, SampleSetLoadsAndCarriesItsNames) {
  testsupport::TempDir dir;
  std::vector<std::string> names;
  ASSERT_TRUE(sim::WriteSampleImages(dir.path(), &names));
  ASSERT_EQ(names.size(), 3u);
  for (const std::string& name : names) {
    std::ifstream in(dir.file(name), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fwimage::Descramble(data.data(), data.size());
    EXPECT_TRUE(fwimage::ComputeFileChecksum(data.data(), data.size()).Matches()) << name;
  }
  std::vector<uint8_t> mp = sim::BuildImage({});
  fwimage::HeaderCheck check = fwimage::CheckHeader(mp.data(), mp.size(), 1, false);
  ASSERT_TRUE(check.ok);
  sim::FirmwareTag tag;
  ASSERT_TRUE(sim::ReadFirmwareTag(mp.data() + 512, 0x4000, tag));
  EXPECT_EQ(tag.kind, 'B');
  EXPECT_EQ(tag.name, "SBBM00.6");
  ASSERT_TRUE(sim::ReadFirmwareTag(mp.data() + 512 + check.pramSize, 0x4000, tag));
  EXPECT_EQ(tag.kind, 'M');
  EXPECT_EQ(tag.name, "SBFM1.03");
  fwimage::Section sections[7];
  std::string error;
  ASSERT_TRUE(fwimage::ReadSectionTable(mp.data(), mp.size(), check.pramSize, sections, error));
  EXPECT_EQ(sections[1].address, 0x00100000u);
  EXPECT_EQ(sections[1].length, 0x8200u);
}

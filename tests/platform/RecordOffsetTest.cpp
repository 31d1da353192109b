// Device records are read and laid through named layouts (src/device/layouts/),
// never by raw offset. This test looks at every source file of every layer for a
// literal offset into a buffer: a subscript `name[110]`, or `name + 46` as the
// buffer argument of a byte-order accessor, memcpy/memcmp/memset or a
// reinterpret_cast. Offsets below 8 are left alone: they are as often an element of
// a short reply, a pair or a small table as a record field, and the fields that
// matter lie further in. Array declarations (`uint8_t page[512]`, `Row rows[13]`,
// `const Row (&rows)[13]`) are no offsets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSmallestFlagged = 8;

// The places allowed to keep literal offsets, each with its reason. `file` is a
// path below src/ or a folder prefix; `buffer` the buffer's name ("" = any).
struct Allowed {
  const char* file;
  const char* buffer;
  const char* reason;
};

const Allowed kAllowed[] = {
    // The simulated board and bridge decode the command blocks they receive at the
    // positions the SCSI and ATA pass-through standards give; the tool lays them
    // through device/CommandBlocks.h and device/U2AConversion.h.
    {"sim/", "cdb", "command block positions of the pass-through standards"},
    // The firmware image's header goes through device/layouts/FirmwareHeaderLayout.h;
    // the collection file around several images (its head, flash records and
    // directory) is a file format of its own that the builder lays by place.
    {"sim/FirmwareImageBuilder.cpp", "base", "firmware collection file head"},
    {"sim/FirmwareImageBuilder.cpp", "r", "firmware collection records and directory"},
    // The tool's own side of the same command blocks: the bridge's ATA pass-through
    // block and the board's vendor and reset blocks are laid here, at the
    // standards' positions, for every caller (device/CommandBlocks.h names the rest).
    {"device/U2AConversion.cpp", "", "ATA pass-through command block positions"},
    {"device/DriveCommandVendor.cpp", "block", "vendor command block positions"},
    {"device/DriveCommandAta.cpp", "reset", "device reset command block positions"},
    {"device/DriveCommandBoard.cpp", "arg", "board command argument positions"},
    // Cipher states and ODBC buffers: no device record passes through the utility classes.
    {"util/", "", "cipher states and library buffers, no device record"},
};

struct Hit {
  std::string buffer;  // the indexed name, or the accessor's buffer argument
  std::string text;
};

// The words that may stand right before an expression; any other name there is a type.
bool IsExpressionWord(const std::string& word) {
  static const char* const kWords[] = {"return", "case", "else", "throw", "co_return", "co_yield", "delete", "sizeof"};
  for (const char* w : kWords)
    if (word == w) return true;
  return false;
}

// The text before `name[N]` ends in a type: the name is declared, N is its size.
bool Declares(const std::string& before) {
  static const std::regex type(R"(\b([A-Za-z_][\w:]*)\s*(<[^<>]*>)?\s*([*&]\s*)?(const\s+)?$)");
  std::smatch m;
  return std::regex_search(before, m, type) && !IsExpressionWord(m[1].str());
}

// A name that is a type of its own: `int32_t[64]` in an alias is an array type.
bool IsTypeName(const std::string& name) {
  static const std::regex type(R"(^(u?int(8|16|32|64)_t|char|int|size_t|bool|double|float)$)");
  return std::regex_match(name, type);
}

// The literal offsets of one source line (string literals and comments removed).
std::vector<Hit> RawOffsets(std::string line) {
  static const std::regex literal(R"("(\\.|[^"\\])*")");
  line = std::regex_replace(line, literal, "\"\"");
  if (const size_t comment = line.find("//"); comment != std::string::npos) line.resize(comment);
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos || line[first] == '#' || line[first] == '*' || line.compare(first, 2, "/*") == 0)
    return {};

  std::vector<Hit> hits;
  static const std::regex subscript(R"(([A-Za-z_]\w*)?(\)|\])?\s*\[\s*(\d+)\s*\])");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), subscript); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (std::stoi(m[3].str()) < kSmallestFlagged) continue;
    if (!m[1].matched && !m[2].matched) continue;  // "[8]" alone: an array bound after a name already seen
    const std::string before = line.substr(0, static_cast<size_t>(m.position(0)));
    if (m[1].matched && !m[2].matched && (Declares(before) || IsTypeName(m[1].str()))) continue;
    // `(&rows)[13]`, `(*rows)[13]`: a reference or pointer to an array being declared.
    if (m[1].matched && m[2].str() == ")" && std::regex_search(before, std::regex(R"(\(\s*[&*]\s*$)"))) continue;
    hits.push_back({m[1].str(), m[0].str()});
  }
  static const std::regex access(
      R"(((?:Get|Put)(?:Le|Be)\d+|memcpy|memcmp|memset|reinterpret_cast<[^>]*>)\(\s*&?\s*([\w.\[\]()>-]+?)\s*\+\s*(\d+)\s*[,)])");
  for (auto it = std::sregex_iterator(line.begin(), line.end(), access); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (std::stoi(m[3].str()) < kSmallestFlagged) continue;
    hits.push_back({m[2].str(), m[0].str()});
  }
  return hits;
}

bool IsAllowed(const std::string& rel, const Hit& hit) {
  for (const Allowed& a : kAllowed) {
    if (rel.rfind(a.file, 0) != 0) continue;
    const std::string buffer = a.buffer;
    if (buffer.empty() || hit.buffer == buffer || hit.buffer.rfind(buffer + ".", 0) == 0) return true;
  }
  return false;
}

TEST(RecordOffsetTest, TheRuleTellsOffsetsFromNames) {
  struct Case {
    const char* line;
    size_t hits;
  };
  const Case cases[] = {
      {"  if (on) b[110] = 1;", 1},
      {"  PutLe16(h + 46, static_cast<uint16_t>(sectors));", 1},
      {"  const uint32_t secs = byteorder::GetLe32(r + 60);", 1},
      {"  std::memcpy(rec + 50, \"R103\", 4);", 1},
      {"  std::string v(reinterpret_cast<const char*>(r + 50), 4);", 1},
      {"  x = state.infoPages.at(0)[100];", 1},
      {"  b[infoblock::kDevSleep] = 1;", 0},
      {"  PutLe16(h + bbtheader::kLengthSectors, n);", 0},
      {"  uint8_t page[512] = {};", 0},
      {"  const char* const kNames[8] = {};", 0},
      {"void Build(uint8_t out[528]) const;", 0},
      {"  reply[0] = c[3];", 0},
      {"  const uint8_t* e = table + 8 * i;", 0},
      {"  // b[110] is the DEVSLP byte", 0},
      {"  Report(\"byte[110] differs\");", 0},
      {"  static const TypeRow kRows[13] = {", 0},
      {"bool Take(const TypeRow (&rows)[13]);", 0},
      {"  SQLCHAR name[256] = {};", 0},
      {"using Counters = int32_t[64][16][4];", 0},
      {"  return block[107];", 1},
      {"  case 1: x = (entry[8] | entry[9] << 8);", 2},
      {"  r ^= p_[16];", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(RawOffsets(c.line).size(), c.hits) << c.line;
}

TEST(RecordOffsetTest, EveryLayerReadsRecordsThroughNames) {
  const fs::path src = fs::path(FERRO_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src));
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string rel = fs::relative(entry.path(), src).generic_string();
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      for (const Hit& hit : RawOffsets(line)) {
        EXPECT_TRUE(IsAllowed(rel, hit)) << rel << ":" << n << " reads a record at a raw offset (" << hit.text
                                         << "): name the field in src/device/layouts/";
      }
    }
  }
  EXPECT_GT(files, 600u);  // every layer, not a folder of them
}

}  // namespace

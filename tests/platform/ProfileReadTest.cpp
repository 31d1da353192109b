// Lookup rules of the profile read functions, pinned by tables over one file.
#include <climits>
#include <string>
#include <vector>

#include "platform/PlatformFixture.h"
#include "platform/Profile.h"

using namespace plat;

namespace {

// Mixed LF and CR LF line ends, a comment, a line before any section, a repeated
// section, keys beginning with "[" and lines that only look like headers.
const char kFile[] =
    "; settings\n"
    "Orphan=before any section\n"
    "[General Info]\r\n"
    "  Key1  =  value one  \r\n"
    "KEY1=second key1 loses\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Mismatch=\"abc'\n"
    "OnlyQuote=\"\n"
    "Empty=\n"
    "Number= 42abc\n"
    "Negative=-17\n"
    "Plus=+5\n"
    "NoDigits=abc\n"
    "Huge=99999999999\n"
    "Wraps=4294967297\n"
    "HugeNegative=-4294967297\n"
    "Top=2147483647\n"
    "Bottom=-2147483648\n"
    "[2024/01/02 10:11:12] I_x01=error text\n"
    "[Not a header] but text\n"
    "[Bracket]=key named like a header\n"
    "Long=abcdefghij\n"
    "   [Spaced]   \r\n"
    "[general info]\n"
    "OnlyInSecond=hidden\n"
    "[Other]\n"
    "A=1\n";

struct ReadCase {
  const char* name;
  const char* section;
  const char* key;
  const char* defaultValue;
  uint32_t size;
  const char* expected;
};

class ProfileReadTest : public PlatformTest {
 protected:
  void SetUp() override { dir.write("Read.ini", kFile); }
};

TEST_F(ProfileReadTest, GetStringFollowsTheLookupRules) {
  const ReadCase cases[] = {
      {"exact", "General Info", "Key1", "d", 64, "value one"},
      {"case-insensitive, first key wins", "GENERAL info", "key1", "d", 64, "value one"},
      {"double quotes removed, inner blanks kept", "General Info", "Quoted", "d", 64, "  spaced  "},
      {"single quotes removed", "General Info", "Single", "d", 64, "x"},
      {"mismatched quotes kept", "General Info", "Mismatch", "d", 64, "\"abc'"},
      {"a lone quote kept", "General Info", "OnlyQuote", "d", 64, "\""},
      {"empty value is not the default", "General Info", "Empty", "d", 64, ""},
      {"key beginning with [", "General Info", "[2024/01/02 10:11:12] I_x01", "d", 64, "error text"},
      {"header-like key", "General Info", "[Bracket]", "d", 64, "key named like a header"},
      {"text after ] is no header", "General Info", "Long", "d", 64, "abcdefghij"},
      {"first section wins", "General Info", "OnlyInSecond", "dflt", 64, "dflt"},
      {"line before any section", "General Info", "Orphan", "dflt", 64, "dflt"},
      {"header with blanks around", "Spaced", "Key1", "dflt", 64, "dflt"},
      {"missing key, default trailing blanks trimmed", "Other", "Nope", "  dflt  ", 64, "  dflt"},
      {"missing section", "Nope", "A", "dflt", 64, "dflt"},
      {"null default", "Nope", "A", nullptr, 64, ""},
      {"value cut to size - 1", "General Info", "Long", "d", 5, "abcd"},
      {"size 1 gives empty", "General Info", "Long", "d", 1, ""},
      {"default cut too", "Nope", "A", "defaultvalue", 4, "def"},
      {"section name trimmed", "  Other ", " A ", "d", 64, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> buf(c.size + 4, '#');
    uint32_t n = GetPrivateProfileString(c.section, c.key, c.defaultValue, buf.data(), c.size, ".\\Read.ini");
    EXPECT_STREQ(buf.data(), c.expected);
    EXPECT_EQ(n, std::string(c.expected).size());
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer";
    EXPECT_EQ(GetProfileString(c.section, c.key, c.defaultValue ? c.defaultValue : "", ".\\Read.ini", c.size),
              c.expected);
  }
}

TEST_F(ProfileReadTest, SizeZeroCopiesNothing) {
  char buf[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(GetPrivateProfileString("General Info", "Key1", "d", buf, 0, ".\\Read.ini"), 0u);
  EXPECT_EQ(buf[0], '#');
}

TEST_F(ProfileReadTest, MissingFileGivesDefaults) {
  char buf[16];
  EXPECT_EQ(GetPrivateProfileString("General Info", "Key1", "dflt ", buf, sizeof buf, ".\\Nope.ini"), 4u);
  EXPECT_STREQ(buf, "dflt");
  EXPECT_EQ(GetPrivateProfileInt("General Info", "Number", 9, ".\\Nope.ini"), 9);
  EXPECT_TRUE(GetProfileSectionNames(".\\Nope.ini").empty());
  EXPECT_TRUE(GetProfileKeys("General Info", ".\\Nope.ini").empty());
}

TEST_F(ProfileReadTest, GetIntReadsLeadingDecimalDigits) {
  const struct {
    const char* key;
    int defaultValue;
    int expected;
  } cases[] = {
      {"Number", 5, 42},
      {"Negative", 5, -17},
      {"Plus", 5, 5},
      {"NoDigits", 5, 0},
      {"Empty", 5, 0},
      {"Missing", 5, 5},
      {"Huge", 5, INT_MAX},
      {"Single", 5, 0},
      // Beyond 32 bits a value is held at the nearest end of the range, never taken
      // modulo 2^32 (which would read "4294967297" as 1).
      {"Wraps", 5, INT_MAX},
      {"HugeNegative", 5, INT_MIN},
      {"Top", 5, INT_MAX},
      {"Bottom", 5, INT_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(GetPrivateProfileInt("general info", c.key, c.defaultValue, ".\\Read.ini"), c.expected);
  }
  EXPECT_EQ(GetPrivateProfileInt("Missing", "Number", -3, ".\\Read.ini"), -3);
}

TEST_F(ProfileReadTest, ListsSectionsAndKeys) {
  EXPECT_EQ(GetProfileSectionNames(".\\Read.ini"), (std::vector<std::string>{"General Info", "Spaced", "Other"}));
  EXPECT_EQ(GetProfileKeys("general info", ".\\Read.ini"),
            (std::vector<std::string>{"Key1", "KEY1", "Quoted", "Single", "Mismatch", "OnlyQuote", "Empty", "Number",
                                      "Negative", "Plus", "NoDigits", "Huge", "Wraps", "HugeNegative", "Top", "Bottom",
                                      "[2024/01/02 10:11:12] I_x01", "[Bracket]", "Long"}));
}

// A UTF-8 byte-order mark before the first section is no part of its header: the
// first section's keys are found, and a write keeps them (without the mark).
TEST_F(ProfileReadTest, ByteOrderMarkAtTheStartIsSkipped) {
  dir.write("Bom.ini", "\xEF\xBB\xBF[General Info]\r\nSlotNumber=16\r\n[Other]\r\nA=1\r\n");
  EXPECT_EQ(GetPrivateProfileInt("General Info", "SlotNumber", 24, ".\\Bom.ini"), 16);
  EXPECT_EQ(GetProfileSectionNames(".\\Bom.ini"), (std::vector<std::string>{"General Info", "Other"}));
  ASSERT_TRUE(WritePrivateProfileString("General Info", "SlotNumber", "8", ".\\Bom.ini"));
  EXPECT_EQ(dir.read("Bom.ini"), "[General Info]\r\nSlotNumber=8\r\n[Other]\r\nA=1\r\n");
  // A mark anywhere else is text like any other.
  dir.write("Mid.ini", "[S]\r\n\xEF\xBB\xBFk=1\r\n");
  EXPECT_EQ(GetProfileString("S", "k", "none", ".\\Mid.ini"), "none");
}

TEST_F(ProfileReadTest, NullSectionOrKeyListsNamesDoubleNullTerminated) {
  char buf[64];
  uint32_t n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, ".\\Read.ini");
  EXPECT_EQ(std::string(buf, n + 1), std::string("General Info\0Spaced\0Other\0\0", 27));
  n = GetPrivateProfileString("Other", nullptr, "", buf, sizeof buf, ".\\Read.ini");
  EXPECT_EQ(std::string(buf, n + 1), std::string("A\0\0", 3));
  // Cut: both terminating NULs stay inside the buffer.
  char small[8];
  n = GetPrivateProfileString(nullptr, nullptr, "", small, sizeof small, ".\\Read.ini");
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::string(small, 8), std::string("Genera\0\0", 8));
}

// A lone CR ends a line as LF and CR LF do, alone or mixed with them; a CR before an
// LF makes one line end, not two.
TEST_F(ProfileReadTest, LoneCrEndsALine) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"cr only", "[A]\rk=1\rj= two \r[B]\rk=3"},
      {"cr only, trailing", "[A]\rk=1\rj= two \r[B]\rk=3\r"},
      {"mixed", "[A]\r\nk=1\rj= two \n[B]\rk=3\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("Cr.ini", c.text);
    InvalidateProfileCache();
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, ".\\Cr.ini"), 1);
    EXPECT_EQ(GetProfileString("A", "j", "", ".\\Cr.ini"), "two");
    EXPECT_EQ(GetProfileString("b", "K", "", ".\\Cr.ini"), "3");
    EXPECT_EQ(GetProfileSectionNames(".\\Cr.ini"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(GetProfileKeys("A", ".\\Cr.ini"), (std::vector<std::string>{"k", "j"}));
  }
}

// The copied count tells a complete list (size - 1 when it exactly fills the
// buffer) from a cut one (size - 2); both NULs stay inside the buffer either way.
TEST_F(ProfileReadTest, ListThatExactlyFillsTheBufferIsComplete) {
  const std::string all("General Info\0Spaced\0Other\0\0", 27);
  char exact[27];
  uint32_t n = GetPrivateProfileString(nullptr, nullptr, "", exact, sizeof exact, ".\\Read.ini");
  EXPECT_EQ(n, 26u);
  EXPECT_EQ(std::string(exact, sizeof exact), all);
  char oneShort[26];
  n = GetPrivateProfileString(nullptr, nullptr, "", oneShort, sizeof oneShort, ".\\Read.ini");
  EXPECT_EQ(n, 24u);
  EXPECT_EQ(std::string(oneShort, sizeof oneShort), std::string("General Info\0Spaced\0Othe\0\0", 26));
}

TEST_F(ProfileReadTest, FileNameIsFoundWithoutRegardToCase) {
  EXPECT_EQ(GetProfileString("Other", "A", "", ".\\READ.INI"), "1");
}

}  // namespace

// A key set straight in the file's text gives byte for byte what setting it in the
// line-based document and writing that out gives: line ends made CR LF, the
// byte-order mark dropped, the first section and key of a name replaced, a new key
// after the section's last non-blank line, a new section at the end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "platform/IniDocument.h"

using namespace plat::ini;

namespace {

const char* const kTexts[] = {
    "",
    "\r\n",
    "no section=1\nA=2\n",
    "\xEF\xBB\xBF[S]\r\nA=1\r\n",
    "[S]\rA=1\rB = two \r[T]\rA=3",
    "[S]\nA=1\r\n\r\nB=\"q\"\n[s]\nA=hidden\nC=only in second\n[S]\nD=third\n",
    "  [ Spaced ]  \nk = v \n[Spaced]\nk=later\n",
    "[S] junk\nA=1\n[S]x\n[S]\nA=2\n",
    "[S]\n[a=]\n[b]=c\n=empty key\nA\nA=first\na=second\n  A  =third\n",
    "[S]\n;comment\n\n\n[T]\n\n",
    "[S]\nA=1\n\n  \n",
    "[S]\nA=1",
    "[T]\r\nX=1\r\n\n\r[S]\r\n\r\n",
    "[\xC4]\nK\xE4=1\n[\xE4]\nK\xC4=2\n",
    // CR LF lines copied as they stand around lines that must be ended anew.
    "[A]\r\nX=1\r\nY=2\n[S]\r\nA=1\r\n[B]\r\nZ=3\rW=4\r\n",
    "\r\n\r\n[T]\n\rX=1\r\n[S]\r\nA=1\n\r[T]\r\nB=2",
    "[S]\r\nB=1\r\n\r\n[U]\r\nA=1\r\n\n[S]\r\nA=2\r\n",
    // A lone CR as the sixteenth byte of the lines before and after the section.
    "Y=0123456789abc\rZ=1\r\n[S]\r\nA=1\r\nB=0123456789abc\rC=1\r\n",
};

const char* const kSections[] = {"S", "s", " S ", "T", "Spaced", "New", "\xE4"};
const char* const kKeys[] = {"A", "a", " A ", "B", "C", "D", "k", "[a", "New", "K\xC4"};
const char* const kValues[] = {"", "v", " spaced value ", "=x="};

TEST(IniTextEditTest, SetsAsTheDocumentDoes) {
  for (const char* text : kTexts)
    for (const char* section : kSections)
      for (const char* key : kKeys)
        for (const char* value : kValues) {
          IniDocument doc = IniDocument::Parse(text);
          doc.Set(section, key, value);
          ASSERT_EQ(SetInText(text, section, key, value), doc.Serialize())
              << ::testing::PrintToString(std::string(text)) << " [" << section << "] " << key << "=" << value;
        }
}

// Short texts of the characters that matter to headers, keys and line ends, drawn
// at random (the same ones every run): the text edit and the document agree on all.
TEST(IniTextEditTest, SetsAsTheDocumentDoesOnDrawnTexts) {
  constexpr std::string_view kAlphabet = "[]Ssa=A \t\r\n\r\nx;";
  const char* const sections[] = {"S", "s", "a"};
  const char* const keys[] = {"A", "a", "S"};
  std::mt19937 random(7310);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const size_t length = random() % 48;
    for (size_t i = 0; i < length; ++i) text.push_back(kAlphabet[random() % kAlphabet.size()]);
    const char* section = sections[random() % 3];
    const char* key = keys[random() % 3];
    IniDocument doc = IniDocument::Parse(text);
    doc.Set(section, key, "v");
    ASSERT_EQ(SetInText(text, section, key, "v"), doc.Serialize())
        << ::testing::PrintToString(text) << " [" << section << "] " << key;
  }
}

TEST(IniTextEditTest, FindsLineBreaksOfEveryKind) {
  struct Case {
    const char* text;
    size_t from, want;
  };
  const Case cases[] = {
      {"", 0, std::string::npos},
      {"abc", 0, std::string::npos},
      {"ab\ncd", 0, 2},
      {"ab\rcd", 0, 2},
      {"ab\r\ncd", 0, 2},
      {"a\nb\rc", 2, 3},
      {"a\rb\nc", 2, 3},
      {"\n", 0, 0},
      {"ab\n", 3, std::string::npos},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindLineBreak(c.text, c.from), c.want)
        << ::testing::PrintToString(std::string(c.text)) << " from " << c.from;
}

}  // namespace

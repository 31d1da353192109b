// The indexed read form answers every lookup exactly as the line-based document
// the writes edit: same sections, keys, values and misses, on files that stress
// the line and header rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/IniDocument.h"
#include "platform/IniIndex.h"

using namespace plat::ini;

namespace {

// Each text is tried with every pair from kNames and kKeys. No expected values are listed, because
// IniDocument's answer is the expectation; a new text can simply be added. The entries are read as
// C strings, so a text cannot hold a NUL byte.
const char* const kFiles[] = {
    "",
    "no section=1\nA=2\n",
    "\xEF\xBB\xBF[S]\r\nA=1\r\n",
    "[S]\rA=1\rB = two \r[T]\rA=3",
    "[S]\nA=1\r\n\r\nB=\"q\"\n[s]\nA=hidden\nC=only in second\n[S]\nD=third\n",
    "  [ Spaced ]  \nk = v \n[Spaced]\nk=later\n",
    "[S] junk\nA=1\n[S]x\n[S]\nA=2\n",
    "[S]\n[a=]\n[b]=c\n=empty key\nA\nA=first\na=second\n  A  =third\n",
    "[S]\nQ1='x'\nQ2=\"y'\nQ3=\"\nQ4=\"\"\n;c=comment\n[]\nE=in empty name\n",
    "[\xC4]\nK\xE4=1\n[\xE4]\nK\xC4=2\n",
    "[S]\nA=1",
};

// Some names differ only in case or in surrounding spaces, and some occur in no file, so misses
// are compared as well as hits.
const char* const kNames[] = {"S", "s", " S ", "T", "Spaced", "spaced ", "", "\xC4", "\xE4", "missing", "[S]"};
const char* const kKeys[] = {"A",  "a",  " A ", "B",  "C",  "D", "k",          "K",     "",      "[a",     "[b]",
                             "Q1", "Q2", "Q3",  "Q4", ";c", "E", "no section", "K\xE4", "K\xC4", "missing"};

TEST(IniIndexTest, AnswersAsTheDocumentDoes) {
  for (const char* text : kFiles) {
    SCOPED_TRACE(::testing::PrintToString(std::string(text)));
    IniDocument doc = IniDocument::Parse(text);
    IniIndex index{std::string(text)};
    EXPECT_EQ(index.SectionNames(), doc.SectionNames());
    for (const char* section : kNames) {
      EXPECT_EQ(index.Keys(section), doc.Keys(section)) << "section " << section;
      for (const char* key : kKeys) {
        auto want = doc.Get(section, key);
        auto got = index.Get(section, key);
        // Has to stop the test on a mismatch: the next line reads *got whenever the document has a
        // value.
        ASSERT_EQ(got.has_value(), want.has_value()) << section << " / " << key;
        if (want) { EXPECT_EQ(std::string(*got), *want) << section << " / " << key; }
      }
    }
  }
}

TEST(IniIndexTest, FindsEveryKeyOfALargeFile) {
  std::string text;
  for (int s = 0; s < 20; ++s) {
    text += "[Section " + std::to_string(s) + "]\r\n";
    // The value is different for every section and key: Key_7 of Section 3 holds 307, so a lookup
    // that lands in the wrong section shows.
    for (int k = 0; k < 100; ++k) text += "Key_" + std::to_string(k) + "=" + std::to_string(s * 100 + k) + "\r\n";
  }
  IniIndex index{text};
  // The lookups spell the names in another case than the file does: "SECTION 3" must find [Section
  // 3].
  for (int s = 0; s < 20; ++s)
    for (int k = 0; k < 100; ++k)
      ASSERT_EQ(index.Get("SECTION " + std::to_string(s), "key_" + std::to_string(k)), std::to_string(s * 100 + k));
  EXPECT_EQ(index.Keys("Section 19").size(), 100u);
  // Sections run from 0 to 19, so 20 is the first number that is absent.
  EXPECT_FALSE(index.Get("Section 20", "Key_0"));
}

}  // namespace

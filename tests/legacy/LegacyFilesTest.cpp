/*
 * Covers the small text and file helpers: picking a field out of a delimited string, telling
 * folders from files, encoding a text file line by line as Base64 and rewriting the card count
 * file. The file tests each make their own scratch tool folder, write the input there, call the
 * helper with a tool-style path such as .\in.txt and read the result back byte for byte. Line ends
 * are part of the expected text.
 */
#include "legacy/LegacyFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "legacy/Base64.h"
#include "ui/controls/UiTestSupport.h"

namespace {

using namespace legacy;

TEST(DelimitedField, FieldsByIndex) {
  // Fields count from 0 and are trimmed, so " x , y ,z " gives "y" at 1 and "z" at 2. Text without
  // the separator has no field at all, not even at 0, and an index below zero or past the end
  // gives an empty field.
  struct Case {
    const char* text;
    char separator;
    int index;
    const char* field;
  } cases[] = {
      {"a,b,", ',', 0, "a"},       {"a,b,", ',', 1, "b"},       {"a,b,", ',', 2, ""},         {"a,b,", ',', 3, ""},
      {" x , y ,z ", ',', 1, "y"}, {" x , y ,z ", ',', 2, "z"}, {"no separator", ',', 0, ""}, {",lead", ',', 0, ""},
      {",lead", ',', 1, "lead"},   {"a;;c", ';', 1, ""},        {"a;;c", ';', 2, "c"},        {"a|b", '|', -1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetDelimitedField(c.text, c.separator, c.index), c.field) << c.text << " [" << c.index << "]";
}

TEST(LegacyFiles, IsDirectoryNamesFoldersOnly) {
  uitest::ToolFolder folder;
  folder.dir().write("logs/a.txt", "x");
  EXPECT_TRUE(IsDirectory(".\\logs"));
  EXPECT_TRUE(IsDirectory(".\\logs\\"));
  EXPECT_FALSE(IsDirectory(".\\logs\\a.txt"));
  EXPECT_FALSE(IsDirectory(".\\missing"));
}

TEST(LegacyFiles, EncoderWritesOneBase64LinePerNonEmptyLine) {
  uitest::ToolFolder folder;
  // Four cases in one input: blanks around the text are trimmed, empty and blank-only lines are
  // skipped, and the last line counts without a line end. Three lines come out of five.
  folder.dir().write("in.txt", "  abc  \r\n\r\n   \na\nfoobar");
  folder.dir().write("out.txt", "an old and much longer target that must not survive\r\n");
  EncodeTextFileBase64("  .\\in.txt  ", ".\\out.txt");
  EXPECT_EQ(folder.dir().read("out.txt"), "YWJj\r\nYQ==\r\nZm9vYmFy\r\n");

  // A long line stays one line.
  const std::string longLine(3000, 'q');
  // 3000 bytes become 4000 Base64 characters, far past the width at which many encoders wrap, so
  // an inserted line break would show in the comparison.
  folder.dir().write("long.txt", longLine + "\n");
  EncodeTextFileBase64(".\\long.txt", ".\\out.txt");
  const std::string out = folder.dir().read("out.txt");
  ASSERT_EQ(out, Base64EncodeLine(longLine) + "\r\n");
}

TEST(LegacyFiles, EncoderWithoutASourceWritesNothing) {
  uitest::ToolFolder folder;
  folder.dir().write("out.txt", "old");
  EncodeTextFileBase64("   ", ".\\out.txt");
  EXPECT_EQ(folder.dir().read("out.txt"), "old") << "a blank source path does nothing";
  // Unlike the blank path above, a named source that cannot be found still costs the old target.
  EncodeTextFileBase64(".\\missing.txt", ".\\out.txt");
  EXPECT_FALSE(std::filesystem::exists(folder.dir().file("out.txt"))) << "the old target is deleted first";
}

TEST(LegacyFiles, CardCountFileIsRewrittenWholeButNeverCreated) {
  uitest::ToolFolder folder;
  // The old content is longer than the new, so leftover digits or the old tail would show if the
  // file were overwritten without being cut.
  folder.dir().write("count.txt",
                     "Total Card :: 123456\r\nGood Card  :: 100000\r\nBad Card   :: 23456\r\nold tail\r\n");
  WriteCardCountFile(".\\count.txt", "5", "4", "1");
  EXPECT_EQ(folder.dir().read("count.txt"), "Total Card :: 5\r\nGood Card  :: 4\r\nBad Card   :: 1\r\n");

  WriteCardCountFile(".\\none.txt", "5", "4", "1");
  EXPECT_FALSE(std::filesystem::exists(folder.dir().file("none.txt")));
}

}  // namespace

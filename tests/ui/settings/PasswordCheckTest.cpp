// The settings page's lock: the password at offsets 1, 3, 5, 7 of the file, the
// default password without a file, and which dialog answers unlock the page.
#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "ui/settings/PasswordCheck.h"

using namespace settings;

namespace {

// File "xAxBxCxDx": password "ABCD".
std::optional<PasswordBytes> ReadFileWith(const std::string& content) {
  testsupport::TempDir dir;
  dir.write("Password.cfg", content);
  return ReadPasswordFile(dir.file("Password.cfg"));
}

}  // namespace

TEST(PasswordCheck, TypedTextAgainstFileAndDefault) {
  const auto full = ReadFileWith("xAxBxCxDxTAIL");
  const auto fiveBytes = ReadFileWith("xAxBx");  // characters 3 and 4 read as 0
  const std::optional<PasswordBytes> none;
  struct Case {
    const char* what;
    const std::optional<PasswordBytes>* file;
    const char* typed;
    bool ok;
  } cases[] = {
      {"the four characters", &full, "ABCD", true},
      {"a fifth character is not looked at", &full, "ABCDE", true},
      {"three characters are refused", &full, "ABC", false},
      {"filler bytes are not the password", &full, "xAxB", false},
      {"case counts against the file", &full, "abcd", false},
      {"empty", &full, "", false},
      {"short file: two characters", &fiveBytes, "AB", true},
      {"short file: four characters", &fiveBytes, "ABCD", false},
      {"short file: one character", &fiveBytes, "A", false},
      {"no file: default", &none, "9153", true},
      {"no file: other", &none, "ABCD", false},
      {"no file: default with more", &none, "91531", false},
      {"no file: default cut short", &none, "915", false},
  };
  ASSERT_TRUE(full && fiveBytes);
  for (const Case& c : cases) EXPECT_EQ(PasswordMatches(*c.file, c.typed), c.ok) << c.what;
}

TEST(PasswordCheck, MissingFileReadsAsNone) {
  testsupport::TempDir dir;
  EXPECT_FALSE(ReadPasswordFile(dir.file("Password.cfg")));
  EXPECT_FALSE(ReadPasswordFile(dir.path()));  // a folder is not a password file
}

// Only an OK whose check passed unlocks; a dialog left with Esc, Cancel or its
// close box keeps the page locked without a message.
TEST(PasswordCheck, EditButtonOutcomes) {
  const auto file = ReadFileWith("xAxBxCxDx");
  EXPECT_EQ(AnswerForOk(file, "ABCD"), PasswordAnswer::Accepted);
  EXPECT_EQ(AnswerForOk(file, "ABC"), PasswordAnswer::Rejected);
  struct Case {
    bool fileOpens;
    PasswordAnswer answer;
    EditOutcome outcome;
  } cases[] = {
      {true, PasswordAnswer::Accepted, EditOutcome::Unlock},
      {true, PasswordAnswer::Rejected, EditOutcome::ShowFail},
      {true, PasswordAnswer::Closed, EditOutcome::StayLocked},
      {false, PasswordAnswer::Closed, EditOutcome::Unlock},  // no file: no dialog
  };
  for (const Case& c : cases)
    EXPECT_EQ(EditButtonOutcome(c.fileOpens, c.answer), c.outcome) << c.fileOpens << " " << static_cast<int>(c.answer);
}

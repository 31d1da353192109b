// The password dialog driven as an operator uses it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "ui/settings/PasswordDialog.h"

using namespace settings;

TEST(PasswordDialog, AnswerPerEnding) {
  PasswordBytes file{};
  const char* pw = "ABCD";
  // For i = 0 to 3 this puts A, B, C, D at offsets 1, 3, 5, 7; the bytes between stay 0 from the
  // braces above.
  for (int i = 0; i < 4; ++i) file[1 + 2 * i] = static_cast<uint8_t>(pw[i]);
  struct Case {
    const char* typed;
    int key;  // Qt::Key_Return presses OK, Qt::Key_Escape leaves
    PasswordAnswer answer;
  } cases[] = {
      {"ABCDE", Qt::Key_Return, PasswordAnswer::Accepted},  // the 5th is typed, not checked
      {"ABC", Qt::Key_Return, PasswordAnswer::Rejected},
      {"ABCD", Qt::Key_Escape, PasswordAnswer::Closed},
  };
  for (const Case& c : cases) {
    // A new dialog per case, so neither typed text nor an answer carries over.
    PasswordDialog dialog(file);
    dialog.show();
    QTest::keyClicks(dialog.edit(), c.typed);
    QTest::keyClick(dialog.edit(), static_cast<Qt::Key>(c.key));
    EXPECT_FALSE(dialog.isVisible()) << c.typed;
    EXPECT_EQ(dialog.answer(), c.answer) << c.typed;
  }
  PasswordDialog dialog(file);
  dialog.show();
  QTest::keyClicks(dialog.edit(), "ABCDEFG");
  EXPECT_EQ(dialog.edit()->text(), "ABCDE");
  // The text still begins with the right password, yet closing without OK must answer Closed, not
  // Accepted.
  dialog.close();
  EXPECT_EQ(dialog.answer(), PasswordAnswer::Closed);
}

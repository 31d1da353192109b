// The settings page window on a scratch tool folder: the golden recipe of a
// station as the working param.ini, and the controls driven as an operator uses
// them (clicks, typing, list choices).
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "ui/settings/SettingsFixture.h"
#include "ui/settings/SettingsPage.h"

namespace settingstest {

inline std::string GoldenRecipe(int station) {
  std::ifstream in(
      FormatText("%s/tests/ui/settings/golden/param_%s.ini", FERRO_SOURCE_DIR, GetStationFolderName(station).c_str()),
      std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SettingsPageFixture : public SettingsFixture {
 protected:
  // The working param.ini is the golden recipe of `station`; the page is made and
  // brought to the front.
  void OpenPage(int station, const std::string& extraToolSettings = "") {
    WriteToolSettings("TestStation=" + GetStationName(station) +
                      "\r\nCheckBinFileName=0\r\nLanguage=1\r\n"
                      "IniFilePath=.\\param.ini\r\n" +
                      extraToolSettings);
    WriteFile("param.ini", GoldenRecipe(station));
    page_ = std::make_unique<settings::SettingsPage>();
    page_->openFile = [this](const std::string& path) { opened_ = path; };
    page_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    page_->OnSetActive();
  }

  settings::SettingsPage& page() { return *page_; }
  QWidget* W(int id) const { return page_->Controls().Widget(id); }
  bool Shown(int id) const { return !W(id)->isHidden(); }
  bool Enabled(int id) const { return W(id)->isEnabled(); }
  bool Checked(int id) const { return page_->Controls().IsChecked(id); }
  QString Text(int id) const { return page_->Controls().Edit(id)->text(); }

  // A check box is clicked on its box, a button in its middle.
  void Click(int id) {
    QAbstractButton* button = page_->Controls().Button(id);
    const QPoint at = qobject_cast<QCheckBox*>(button) ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
  }
  // A list entry chosen by the operator.
  void Choose(int id, int entry) {
    QComboBox* combo = page_->Controls().Combo(id);
    combo->setCurrentIndex(entry);
    Q_EMIT combo->activated(entry);
  }
  void Type(int id, const QString& text) {
    QLineEdit* edit = page_->Controls().Edit(id);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  // "Create Ini" pressed, and its drive read (on its own thread) waited for.
  void CreateIni() {
    Click(1307);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page_->ReadingDrive(); }, 60000));
  }
  // "Edit" pressed without a password file: the page unlocks at once.
  void Unlock() {
    Click(1507);
    ASSERT_TRUE(page_->State().editMode);
  }

  std::unique_ptr<settings::SettingsPage> page_;
  std::string opened_;
};

}  // namespace settingstest

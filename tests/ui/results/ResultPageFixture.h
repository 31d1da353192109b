// The result pages on a simulated line: a tool folder laid out from the sample
// recipes (MP image, parameter file), a line of bridges on virtual time whose port
// map is the one the enumeration library gives for it, the port-to-slot file the
// disk lists read, and helpers that use a page's disk list as an engineer does.
#pragma once

// The line fixture comes before any Qt header (Qt's keyword macros would meet
// its names).
#include "run/LineFlowFixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTest>

#include "device/FolderHelpers.h"
#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "platform/Files.h"
#include "ui/results/DiskComboBox.h"

namespace resultstest {

class ResultPageFixture : public linetest::LineFlowFixture {
 protected:
  void SetUp() override {
    LineFlowFixture::SetUp();
    Prepare("MP", kStationMP, true);
    savedMappingType_ = g_nMappingType.load();
    g_nMappingType = 1;
    MakeDirectoryPath("C:\\MP_SSD_NODE");
    plat::WriteNewFile("C:\\MP_SSD_NODE\\AutoMapping.ini", std::string());
  }
  void TearDown() override {
    g_nMappingType = savedMappingType_;
    LineFlowFixture::TearDown();
  }
  // A line of `slots` bridges with drives of the sample recipe's flash in `state`.
  static std::string Line(int slotCount, const std::string& state = "production", const std::string& extra = "") {
    return linetest::LineText(slotCount, true, state, extra);
  }
  // Opens the disk list (which rebuilds it) and chooses the item `text`.
  static void ChooseDisk(results::CDiskComboBox& list, const QString& text) {
    list.showPopup();
    list.hidePopup();
    const int item = list.findText(text);
    ASSERT_GE(item, 0) << text.toStdString();
    list.setCurrentIndex(item);
    Q_EMIT list.activated(item);
  }
  static QStringList Items(const QComboBox& list) {
    QStringList items;
    for (int i = 0; i < list.count(); ++i) items << list.itemText(i);
    return items;
  }

 private:
  int savedMappingType_ = 1;
};

}  // namespace resultstest

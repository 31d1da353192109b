// The result pages' "Disk :" drop-down: a combo box that tells its page just before
// its list opens, so that the page rebuilds the list (FillDiskList) each time.
#pragma once

#include <QComboBox>

namespace results {

class CDiskComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CDiskComboBox(QWidget* parent = nullptr) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setObjectName("disk");  // for the scripts that drive the window (app::WidgetMap)
  }
  void showPopup() override {
    Q_EMIT dropDown();
    QComboBox::showPopup();
  }

 Q_SIGNALS:
  // Before the list opens.
  void dropDown();
};

}  // namespace results

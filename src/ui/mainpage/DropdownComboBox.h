// A combo box that tells its owner when its list is about to drop down (the
// parameter-file list refills itself then).
#pragma once

#include <QComboBox>
#include <functional>

namespace mainpage {

class DropdownComboBox : public QComboBox {
 public:
  explicit DropdownComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
  std::function<void()> onDropdown;

  void showPopup() override {
    if (onDropdown) onDropdown();
    QComboBox::showPopup();
  }
};

}  // namespace mainpage

// The "PassWord" dialog of the settings page's "Edit" button.
#pragma once

#include <QDialog>
#include <optional>

#include "ui/settings/PasswordCheck.h"

class QLineEdit;

namespace settings {

class PasswordDialog : public QDialog {
 public:
  explicit PasswordDialog(std::optional<PasswordBytes> file, QWidget* parent = nullptr);
  // Closed until an OK is pressed; Esc and the close box leave it Closed.
  PasswordAnswer answer() const { return answer_; }
  QLineEdit* edit() const { return edit_; }

 private:
  void okPressed();
  std::optional<PasswordBytes> file_;
  PasswordAnswer answer_ = PasswordAnswer::Closed;
  QLineEdit* edit_ = nullptr;
};

}  // namespace settings

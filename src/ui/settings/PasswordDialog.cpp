/*
 * Asks for the password in a masked box and keeps the result of the check for the caller to read
 * through answer() once the dialog has closed.
 */
#include "ui/settings/PasswordDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace settings {

PasswordDialog::PasswordDialog(std::optional<PasswordBytes> file, QWidget* parent) : QDialog(parent), file_(file) {
  setWindowTitle("PassWord");
  edit_ = new QLineEdit(this);
  edit_->setEchoMode(QLineEdit::Password);
  edit_->setMaxLength(kPasswordInputMax);
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit_);
  layout->addWidget(ok);
  connect(ok, &QPushButton::clicked, this, [this] { okPressed(); });
}

void PasswordDialog::okPressed() {
  // Stored before accept() ends the dialog; a rejected password closes it too.
  answer_ = AnswerForOk(file_, edit_->text().toStdString());
  accept();
}

}  // namespace settings

// The live log viewer: one slot's report file, shown line by line while it grows.
// A viewer thread looks at the file every 100 ms and hands what it gained to the
// list on the UI thread; the dialog stops and joins the thread before it closes.
//
// Space is the dialog's accelerator: it closes the dialog at the burn-in result
// station (station 2) and does nothing anywhere else, whichever control has the
// focus. "Close" and Esc close it at every station.
#pragma once

#include <QDialog>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "legacy/LogFollower.h"

class QGroupBox;
class QListWidget;
class QPushButton;

namespace legacy {

class CResultMessageDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kOpenFolderId = 1272;
  static constexpr int kListId = 1660;
  static constexpr int kCloseCommand = 32771;  // the Space accelerator

  explicit CResultMessageDlg(QWidget* parent = nullptr);
  ~CResultMessageDlg() override;

  // Filled by the caller before the dialog is shown. Paths are system path texts.
  void SetTesterNumber(int tester) { tester_ = tester; }
  void SetFilePath(const std::string& path) { filePath_ = path; }
  void SetFolder(const std::string& folder) { folder_ = folder; }

  // The caption of control `controlId` from the language file (section "Result
  // Dialog"; key "IDC_BUTTON_Open" for 1272, "Unknown" for any other id),
  // trimmed, set on the control; empty when the file has none.
  std::string LoadCaption(int controlId);

  // Asks the viewer thread to look at the file now rather than at its next turn.
  void Refresh();

  bool IsWatching() const { return watcher_.joinable(); }
  bool ClosedBySpace() const { return closingFlag_ != 0; }
  QListWidget* List() const { return list_; }
  QPushButton* OpenFolderButton() const { return openFolder_; }
  QPushButton* CloseButton() const { return close_; }

 public Q_SLOTS:
  void reject() override;  // OnCancel: "Close", Esc, Space at station 2

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnInitDialog();
  void OnCloseAccelerator();
  void OnBnClickedOpenFolder();
  void ViewerThreadProc();
  void StopWatcher();
  void Apply(const LogUpdate& update);

  QListWidget* list_ = nullptr;
  QGroupBox* group_ = nullptr;
  QPushButton* openFolder_ = nullptr;
  QPushButton* close_ = nullptr;

  int tester_ = 0;
  std::string filePath_;
  std::string folder_;
  int closingFlag_ = 0;
  bool initialised_ = false;

  std::thread watcher_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool refresh_ = false;
};

}  // namespace legacy

// The "Bad Table" page: one drive, chosen by slot number, and its bad-block table.
// "Get BBT" reads the drive's table into BBT.txt, "Write BBT" writes BBT.txt back
// onto the drive, "Erase All" erases every block; "Open file" opens BBT.txt. The
// page's list shows BBT.txt.
//
// A button starts one worker (BadTableRun) that writes the page's progress and
// status models; the page paints them and, when the worker has ended, takes its
// outcome on the UI thread. The disk list and the buttons stay disabled while a
// worker runs; the page joins its worker before it is destroyed.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/ProgressTarget.h"
#include "ui/results/BadTableRun.h"
#include "ui/results/DiskList.h"
#include "ui/results/PageWorker.h"

class QListWidget;
class QProgressBar;
class QPushButton;
class QLabel;
class QTimer;
namespace ctl {
class CColorEdit;
}

namespace results {

class CDiskComboBox;

class CPropertyPage_DBT : public QWidget {
  Q_OBJECT

 public:
  // Replacements for tests: the port-map refresh of the disk list, and the shell's
  // "open" of a file.
  struct Hooks {
    PortMapRefresh refresh;
    std::function<void(const std::string&)> openFile;
  };

  explicit CPropertyPage_DBT(QWidget* parent = nullptr);
  ~CPropertyPage_DBT() override;

  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  void OnDropDownDisk();
  void OnSelChangeDisk(int item);
  void OnBnClickedGetBbt() { StartRun(BadTableAction::GetBbt); }
  void OnBnClickedWriteBbt() { StartRun(BadTableAction::WriteBbt); }
  void OnBnClickedEraseAll() { StartRun(BadTableAction::EraseAll); }
  void OnBnClickedOpenFile();
  // Fills the list with BBT.txt's lines when the file is there.
  void ShowBbtFile();

  bool Running() const { return worker_.Running(); }
  // Waits for the worker and takes its outcome (what the page does when the
  // worker's end reaches the UI thread).
  void WaitForRun();

  int DeviceIndex() const { return disks_.deviceIndex; }
  CDiskComboBox* DiskList() const { return diskList_; }
  QPushButton* GetBbtButton() const { return getBbt_; }
  QPushButton* WriteBbtButton() const { return writeBbt_; }
  QPushButton* EraseAllButton() const { return eraseAll_; }
  QPushButton* OpenFileButton() const { return openFile_; }
  QProgressBar* Progress() const { return progress_; }
  ctl::CColorEdit* StatusBox() const { return status_; }
  QListWidget* FileList() const { return fileList_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void StartRun(BadTableAction action);
  void FinishRun();
  void EnableControls(bool enable);
  void LayOut();

  Hooks hooks_;
  DiskChoice disks_;
  QLabel* diskLabel_ = nullptr;
  CDiskComboBox* diskList_ = nullptr;
  QPushButton* getBbt_ = nullptr;
  QPushButton* writeBbt_ = nullptr;
  QPushButton* eraseAll_ = nullptr;
  QPushButton* openFile_ = nullptr;
  QProgressBar* progress_ = nullptr;
  ctl::CColorEdit* status_ = nullptr;
  QListWidget* fileList_ = nullptr;
  QTimer* progressTimer_ = nullptr;

  CProgressPosition progressModel_;
  BadTableAction action_ = BadTableAction::GetBbt;
  std::mutex outcomeLock_;
  BadTableOutcome outcome_;
  CPageWorker worker_;
};

}  // namespace results

// CTestMessageDlg: the "Test Message" dialog of one slot. It shows the slot's
// state, error code and error message as its colour status box holds them,
// follows the slot's device report live in a list (ReportFollow.h), opens the
// report or its folder, and shows the bad-block counts per CE and plane of the
// slot's block-info file in three views (BlockInfoView.h) that the "Bad" button
// cycles.
//
// A reader thread looks at the report every 100 ms and hands what it gained to
// the list on the UI thread; Cancel stops and joins it before the dialog closes.
// At the burn-in result station Space closes the dialog with the go-on request
// (m_nGoOn = 1), whichever control has the focus.
#pragma once

#include <QDialog>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ui/mainpage/ReportFollow.h"

class QLabel;
class QListWidget;
class QPushButton;
class QGroupBox;
class QShowEvent;

namespace ctl {
class CReportListCtrl;
}

namespace mainpage {

class CTestMessageDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kOpenFileId = 3, kOpenFolderId = 4, kViewButtonId = 1272;
  static constexpr int kGoOnCommand = 32771;  // the Space accelerator

  explicit CTestMessageDlg(QWidget* parent = nullptr);
  ~CTestMessageDlg() override;

  // Set by the caller before the dialog is shown (paths are system path texts).
  std::string m_strReportFile;
  std::string m_strReportFolder;
  int m_nSlot = 0;
  std::string m_strState, m_strErrorCode, m_strErrorMessage;
  bool m_bRdtResult = false;  // the station is RDTResult: the channel lists are enabled
  // Read by the caller afterwards: 1 when Space closed the dialog at station RDTResult.
  int m_nGoOn = 0;

  // How "Open File" ("open") and "Open Folder" ("explore") hand a host path to the
  // desktop; tests replace it.
  std::function<void(const char* verb, const QString& hostPath)> shellOpen;

  // Reads the report now (on the calling thread) rather than at the reader's next
  // turn; the change reaches the list through the event loop like the reader's.
  void RefreshReport();
  bool IsReading() const { return reader_.joinable(); }

  QListWidget* ReportList() const { return report_; }
  ctl::CReportListCtrl* ChannelList(int channel) const { return channel == 0 ? channel0_ : channel1_; }
  QLabel* StateText() const { return state_; }
  QLabel* ErrorCodeText() const { return errorCode_; }
  QLabel* MessageHead() const { return messageHead_; }
  QLabel* MessageTail() const { return messageTail_; }
  QLabel* ViewLabel() const { return viewLabel_; }
  QLabel* OverLimitText() const { return overLimit_; }
  QPushButton* ViewButton() const { return viewButton_; }
  QPushButton* OpenFileButton() const { return openFile_; }
  QPushButton* OpenFolderButton() const { return openFolder_; }
  QPushButton* CancelButton() const { return cancel_; }

 public Q_SLOTS:
  void reject() override;  // OnCancel: stop the reader, then close

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnInitDialog();
  void LoadCaptions();
  void PrepareChannelLists();
  void FillBlockInfoView();  // also the "Bad" button
  void OnGoOn();
  void ReaderThreadProc();
  void PollAndPost();
  void Apply(const ReportListChange& change);
  void StopReader();

  QLabel* stateCaption_ = nullptr;
  QLabel* codeCaption_ = nullptr;
  QLabel* messageCaption_ = nullptr;
  QLabel* state_ = nullptr;
  QLabel* errorCode_ = nullptr;
  QLabel* messageHead_ = nullptr;
  QLabel* messageTail_ = nullptr;
  QListWidget* report_ = nullptr;
  QGroupBox* rdtGroup_ = nullptr;
  ctl::CReportListCtrl* channel0_ = nullptr;
  ctl::CReportListCtrl* channel1_ = nullptr;
  QLabel* viewLabel_ = nullptr;
  QLabel* overLimit_ = nullptr;
  QPushButton* viewButton_ = nullptr;
  QPushButton* openFile_ = nullptr;
  QPushButton* openFolder_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool initialised_ = false;

  std::thread reader_;
  std::mutex mutex_;  // the follower, the stop flag; held while a change is posted
  std::condition_variable wake_;
  bool stop_ = false;
  std::unique_ptr<ReportFollower> follower_;
};

}  // namespace mainpage

// The "Set Param" page: the window over SettingsPageState. Its controls are bound
// to the state (PageBinding.h), laid out by PageGeometry.h, shown and enabled per
// station and edit mode by PageLayoutRules.h, captioned from the language file
// (PageCaptions.h); its commands call the page model of this folder.
//
// The page opens locked; "Edit" unlocks it (after the password when the password
// file exists); "Save", "Save as" and "Create Ini" write the parameter file and
// lock it again. The property sheet calls OnSetActive when the page comes to the
// front and OnKillActive before it leaves (false: stay).
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "ui/settings/DriveDetection.h"
#include "ui/settings/PageControls.h"
#include "ui/settings/PasswordCheck.h"
#include "ui/settings/RecipeSave.h"
#include "ui/settings/SettingsPageState.h"

class QTimer;

namespace settings {

class SettingsPage : public QWidget {
 public:
  explicit SettingsPage(QWidget* parent = nullptr);
  ~SettingsPage() override;

  // The page brought to the front: the first time the controls are placed; the
  // working parameter file is loaded and the edit controls are disabled.
  void OnSetActive();
  // The page about to be left: in edit mode without a save, "Exit without
  // saving?" - Cancel keeps the page (false), OK locks it and lets it go.
  bool OnKillActive();

  const SettingsPageState& State() const { return state_; }
  // "Create Ini" is reading the drive: on its own thread, the busy animation shown
  // in place of the button, the commands and edit controls disabled.
  bool ReadingDrive() const { return reading_; }
  const PageControls& Controls() const { return *controls_; }

  // What the page asks of a person or of the desktop, replaceable by tests:
  // the password (default: the PassWord dialog, modal), a file to open or save
  // (default: the file dialogs; nullopt when cancelled), and the shell's "open"
  // of a written parameter file.
  std::function<PasswordAnswer(const std::optional<PasswordBytes>&)> askPassword;
  enum class FileChoice { OpenBin, OpenIni, SaveIni };
  std::function<std::optional<std::string>(FileChoice)> chooseFile;
  std::function<void(const std::string& path)> openFile;
  // How "Create Ini" reads the drive in the tester (default: the first tester
  // slot that answers, DetectFlash), and how "Detect" and "Detect ID" refill the
  // port map in U2A mode (default: the enumeration library).
  FlashDetector detectFlash;
  Enumerate enumerate;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void InitialisePage();
  void Connect();
  void Refresh();       // state -> controls
  void TakeControls();  // controls -> state
  void SyncLock();      // commands, "Edit" and the station list from the lock state

  // Layout and enabling.
  void ApplyStationLayout(int station);
  void EnableEditControls(bool enable);
  void EnableCeMap();
  void LayoutAfterLoad();
  void LoadCaption(int id, int selector = 0);

  // Handlers.
  void OnSelchangeTestStation();
  void OnSelchangeControllerType();
  void OnSelchangeDeviceType();
  void OnCheckSetSsdSize();
  void OnCheckBurnIn();
  void OnCheckSelfBurnInTable();
  void OnCheckScanBarCode();
  void OnCheckAutoSerial();
  void OnSelchangeFwVersion(int list);
  void OnCheckCeMapEnable();
  // During a main-page run nothing writes the parameter file or reaches a drive:
  // the command says so and does nothing.
  bool RefusedDuringRun() const;
  void OnButtonEdit();
  void OnButtonSave(bool saveAs);
  void OnButtonCreateIni();
  void OnButtonLoadBin(bool burnIn);
  void OnSelchangeFlash();
  void OnButtonManual();
  void OnButtonBrowseParamFile();
  void OnButtonSnSetting();
  void OnButtonDetect(bool detectId);
  void AfterWrite(bool written);
  void ShowBusy(bool busy);
  void DriveReadDone(SettingsPageState read, bool found);

  SettingsPageState state_;
  std::unique_ptr<PageControls> controls_;
  bool layoutPending_ = true;
  bool showDetectId_ = false;
  bool reading_ = false;
  int busyFrame_ = 0;
  QTimer* busyTimer_ = nullptr;
  std::thread driveRead_;  // joined when its result is back, or by the destructor
};

}  // namespace settings

// The main page's settings controls: parameter file and its lock, station,
// capacity, flash map, Flash ID Mask, Keep SN and Short; the parameter summary and
// the captions from the language file.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>

#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/RecipeKeys.h"
#include "engine/rules/FlashIdMask.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "run/SaveCheck.h"
#include "ui/controls/CColorEdit.h"
#include "ui/controls/CImageButton.h"
#include "ui/mainpage/CPropertyPage_QXMP.h"
#include "ui/mainpage/PageTexts.h"
#include "ui/mainpage/SetupSummary.h"
#include "ui/mainpage/SnRule.h"
#include "ui/mainpage/ToolSettings.h"

namespace mainpage {

namespace {

constexpr const char* kFlashMapFolder = ".\\Configuration\\Flash Map Cfg\\";
constexpr const char* kMakerFolders[] = {"ini_Hynix(AD)",   "ini_Intel(89)",    "ini_Micron(2C)",
                                         "ini_SanDisk(45)", "ini_SpecTech(B5)", "ini_Toshiba(98)"};

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Reads the working parameter file, the copy that OnSelchangeParamFile makes of the chosen master,
// and not the master itself.
std::string ParamText(const char* section, const char* key, const char* fallback = "") {
  return TrimText(plat::GetProfileString(section, key, fallback, g_strParamIniPath.Get(), 255));
}

// An empty tool folder becomes the current folder, so that a path built from it still has a folder
// part. Paths are stored and later matched with this same text.
std::string ToolFolderText() {
  const std::string folder = g_strToolFolder.Get();
  return folder.empty() ? std::string(".\\") : folder;
}

}  // namespace

// The id chooses the widget that gets the caption. An id without a case changes no widget, but its
// caption is still returned to the caller.
std::string CPropertyPage_QXMP::LoadMainCaption(int id) {
  const std::string caption = ReadMainCaption(id);
  switch (id) {
    case 1272: scan_->setText(Q(caption)); break;
    case 1307: start_->setText(Q(caption)); break;
    case 1504: reset_->setText(Q(caption)); break;
    case 1529: errorList_->setText(Q(caption)); break;
    case 1559: snLabel_->setText(Q(caption)); break;
    case 1560: modelLabel_->setText(Q(caption)); break;
    case 1680: mapByHub_->setText(Q(caption)); break;
    case 1681: setupBox_->SetWindowText(caption); break;
    case 1682: yieldBox_->SetWindowText(caption); break;
    case 1683: goodLabel_->setText(Q(caption)); break;
    case 1684: badLabel_->setText(Q(caption)); break;
    case 1685: totalLabel_->setText(Q(caption)); break;
    case 1693: lock_->setText(Q(caption)); break;
    case 1765: mapByDriveNo_->setText(Q(caption)); break;
    case 1766: mapLock_->setText(Q(caption)); break;
    case 1767: slotNumberLabel_->setText(Q(caption)); break;
    case 1769: scanAllId_->setText(Q(caption)); break;
    case 1807: snEdit_->setText(Q(caption)); break;
    default: break;
  }
  return caption;
}

void CPropertyPage_QXMP::OnCheckLockIni() {
  const bool locked = lock_->isChecked();
  // During a run the three controls keep their present state and only the flag is saved.
  if (!runActive_) {
    paramFile_->setEnabled(!locked);
    station_->setEnabled(!locked);
    capacity_->setEnabled(!locked);
  }
  WriteToolFlag("LockIniFile", locked);
}

// Makes the chosen entry the working parameter file, then reloads what depends on it: summary, log
// folders, capacity list and flash ID mask. The copy has to come first, because the later steps
// read the working file.
void CPropertyPage_QXMP::OnSelchangeParamFile() {
  // filling_ is set while FillParamFileList rebuilds the combo, so index changes made by the
  // refill are not taken for the operator's choice.
  if (runActive_ || filling_) return;
  rememberedIndex_ = paramFile_->currentIndex();
  const std::string entry = TrimText(paramFile_->currentText().toStdString());
  if (entry.empty()) return;
  // Stored with the tool folder in front, the form that RestoreParamFileChoice takes apart again;
  // the copy below uses the entry relative to the current folder.
  WriteToolText("IniFilePath", ToolFolderText() + entry);
  // The master replaces the working file in one step (a copy to a temporary file,
  // then a rename), so no reader ever sees it missing or half written.
  plat::CopyFileOverwrite(".\\" + entry, g_strParamIniPath.Get());
  // Without this the reads below could still get the previous file's values from the cache.
  plat::InvalidateProfileCache();
  ShowSetupInfo();
  ShowSaveFailure(bookkeeping_.SetupRunLogFolders());
  // The refill leaves "default" selected, so the stored capacity is put back before
  // OnSelchangeCapacity saves whatever the combo then shows.
  FillCapacityList(true);
  const std::string capacity = ReadToolText("Capacity", 255);
  if (!capacity.empty()) SetCombo(capacity_, capacity);
  OnSelchangeCapacity();
  const std::string mask = TrimText(recipe::Text("Options", "FlhIDMask", 255));
  flashIdMask_->setText(Q(mask));
  SetFlashIdMaskText(mask);
}

void CPropertyPage_QXMP::OnDropdownParamFile() {
  FillParamFileList();
  // The refill may have chosen an entry itself, so the remembered index is applied after it, and
  // only if the list is still long enough.
  if (rememberedIndex_ >= 0 && rememberedIndex_ < paramFile_->count()) paramFile_->setCurrentIndex(rememberedIndex_);
}

// Forgets the chosen parameter file, both the stored path and the selection; the working file
// stays as it is.
void CPropertyPage_QXMP::OnBnClickedCopy() {
  WriteToolText("IniFilePath", "");
  paramFile_->setCurrentIndex(-1);
  // Otherwise the next drop-down would select the old entry again.
  rememberedIndex_ = -1;
}

// Item i stands for station i, but the name keys count from 1: station 0 is named by
// StationName01, and shows "01" when that key is empty.
void CPropertyPage_QXMP::FillStationCombo() {
  station_->clear();
  for (int n = 1; n <= 9; ++n) {
    std::string name = ReadToolText(FormatText("StationName%02d", n).c_str());
    if (name.empty()) name = FormatText("%02d", n);
    station_->addItem(Q(name));
  }
  const int station = GetTestStation();
  // A station outside 1 to 8 selects item 0.
  station_->setCurrentIndex(station >= 1 && station <= 8 ? station : 0);
  m_nStation = station;
}

void CPropertyPage_QXMP::OnSelchangeStation() {
  if (runActive_) return;
  const int selection = station_->currentIndex();
  // No selection gives index -1, which counts as station 0.
  m_nStation = selection >= 0 && selection <= 8 ? selection : 0;
  WriteToolText("TestStation", GetStationName(m_nStation));
  modeBox_->SetWindowText(GetStationName(m_nStation) + " Mode");
  // Comes after m_nStation is set, because the summary is made for that station.
  ShowSetupInfo();
  // Both bookkeeping steps are carried out even if the first fails, and the failure is shown once,
  // after the counts are refreshed.
  CSaveCheck check;
  check.Keep(bookkeeping_.SetupRunLogFolders());
  check.Keep(bookkeeping_.RefreshPageState());
  ShowCounts();
  ShowSaveFailure(check.Failure());
}

// With the limit, the file's sizes go through CapacityChoices together with the flash capacity,
// the flash number and the count of IDs found by Scan; without it every parsed size is offered.
void CPropertyPage_QXMP::FillCapacityList(bool withLimit) {
  const std::string sizes =
      plat::GetProfileString("Options", "AutoCapacity_SizeArray", "", g_strParamIniPath.Get(), 512);
  const std::vector<int> choices =
      withLimit ? CapacityChoices(sizes, std::atoi(ParamText("Flash Info", "Flh_Capacity").c_str()),
                                  std::atoi(ParamText("Flash Info", "Flh_Number").c_str()), m_nFlashIdCount)
                : ParseSizeArray(sizes);
  capacity_->clear();
  // This item is added whatever the file holds, so the list is never empty and index 0 is valid.
  capacity_->addItem("default");
  for (int size : choices) capacity_->addItem(QString::number(size));
  capacity_->setCurrentIndex(0);
}

void CPropertyPage_QXMP::OnSelchangeCapacity() {
  WriteToolText("Capacity", TrimText(capacity_->currentText().toStdString()));
}

// Saves the mask to the working file only. Choosing the parameter file again copies the master
// over it and brings the master's mask back.
void CPropertyPage_QXMP::OnChangeFlashIdMask() {
  const std::string mask = flashIdMask_->text().toStdString();
  plat::WritePrivateProfileString("Options", "FlhIDMask", mask.c_str(), g_strParamIniPath.Get().c_str());
  // The file was just changed, so cached values must go before the next read.
  plat::InvalidateProfileCache();
  SetFlashIdMaskText(mask);
}

void CPropertyPage_QXMP::OnCheckKeepSN() { WriteToolFlag("KeepSN", keepSn_->isChecked()); }

void CPropertyPage_QXMP::OnCheckShort() { WriteToolFlag("Short", short_->isChecked()); }

void CPropertyPage_QXMP::FillFlashMapList() {
  flashTypeFile_->clear();
  for (const std::string& name : plat::ListFolder(kFlashMapFolder, "*.ini")) flashTypeFile_->addItem(Q(name));
  // With no map files at all, the stored file and CE type are left untouched.
  if (flashTypeFile_->count() == 0) return;
  const std::string file = ReadToolText("FlashTypeFile");
  const int index = flashTypeFile_->findText(Q(file), Qt::MatchExactly);
  // The stored map file is gone or was never set: nothing is selected, and the CE type is erased
  // too, since it has meaning only within its file.
  if (file.empty() || index < 0) {
    flashTypeFile_->setCurrentIndex(-1);
    WriteToolText("FlashTypeFile", "");
    WriteToolText("FlashCEType", "");
    return;
  }
  flashTypeFile_->setCurrentIndex(index);
  // The CE types come from the selected file, so their list must be filled before the stored type
  // can be looked up in it.
  OnSelchangeFlashTypeFile();
  const int ceIndex = flashCEType_->findText(Q(ReadToolText("FlashCEType")), Qt::MatchExactly);
  // A type that the file no longer lists is erased from the settings.
  if (ceIndex >= 0) flashCEType_->setCurrentIndex(ceIndex);
  else WriteToolText("FlashCEType", "");
}

// Refills the CE types from the selected map's "Cfg Type" value, a list separated by blanks or
// commas.
void CPropertyPage_QXMP::OnSelchangeFlashTypeFile() {
  if (flashTypeFile_->currentIndex() < 0) return;
  flashCEType_->clear();
  std::string types = TrimText(plat::GetProfileString(
      "Info", "Cfg Type", "", kFlashMapFolder + flashTypeFile_->currentText().toStdString(), 260));
  std::string cleaned;
  for (char c : types) {
    // Semicolons are dropped and do not separate: "A, B;" becomes "A, B" and gives the items A and
    // B.
    if (c != ';') cleaned += c;
  }
  size_t at = 0;
  while (at < cleaned.size()) {
    const size_t start = cleaned.find_first_not_of(" ,", at);
    // Only separators are left, so there is no further item.
    if (start == std::string::npos) break;
    const size_t end = cleaned.find_first_of(" ,", start);
    flashCEType_->addItem(Q(cleaned.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    // The separator found stays in front of the next search, which skips it; a last item without
    // one moves to the end and stops the loop.
    at = end == std::string::npos ? cleaned.size() : end;
  }
}

// Stores file and type as a pair; while no map file is selected nothing is stored.
void CPropertyPage_QXMP::OnSelchangeFlashCEType() {
  if (flashTypeFile_->currentIndex() < 0) return;
  WriteToolText("FlashTypeFile", flashTypeFile_->currentText().toStdString());
  WriteToolText("FlashCEType", flashCEType_->currentText().toStdString());
}

// Erases only the stored pair; the two combos keep what they show.
void CPropertyPage_QXMP::OnBnClickedClear() {
  WriteToolText("FlashTypeFile", "");
  WriteToolText("FlashCEType", "");
}

// Rebuilds the parameter summary from the working file, the station and the flash IDs of the last
// Scan, so it has to be called again after one of these changes.
void CPropertyPage_QXMP::ShowSetupInfo() {
  infoList_->clear();
  // The list is hidden here and filled at the end without being shown again by this method.
  infoList_->hide();
  SetupValues values;
  values.controllerType = ParamText("Device Info", "ControllerType");
  values.ispMpBinCode = TrimText(recipe::Text("Device Info", "ISP_MPBINCode", 255));
  values.workingNo = ParamText("General Info", "WorkingNo");
  values.modelName = TrimText(recipe::Text("General Info", "ModelName", 255));
  values.flhMakeCode = ParamText("Flash Info", "Flh_MakeCode");
  values.flhNumber = ParamText("Flash Info", "Flh_Number");
  values.flhType = ParamText("Flash Info", "Flh_Type");
  values.flhId = ParamText("Flash Info", "Flh_ID");
  values.flhCapacity = ParamText("Flash Info", "Flh_Capacity");
  values.ddrSize = ParamText("Options", "DDRSize");
  const SetupSummary summary = MakeSetupSummary(values, m_nStation, m_strFlashId, m_nFlashIdCount);
  // The computed size is written back to the working file, except during a run, when this method
  // only reads that file.
  if (!runActive_) {
    plat::WritePrivateProfileString("Flash Info", "Current_DeviceSize", std::to_string(summary.deviceSizeMb).c_str(),
                                    g_strParamIniPath.Get().c_str());
    plat::InvalidateProfileCache();
  }
  summary_[0]->setText(Q(summary.firmwareLabel));
  summary_[1]->setText(Q(summary.flashLabel));
  summary_[2]->setText(Q(summary.ceLabel));
  summary_[3]->setText(Q(summary.sizeLabel));
  summary_[4]->setText(Q(summary.controllerLabel));
  // UseLocalSN takes the serial rule from the tool's own settings instead of the SN file.
  // OnBnClickedEdit chooses in the same way, so the page shows the rule that the dialog edits.
  const std::string snFile = ReadToolInt("UseLocalSN", 0) != 0 ? kToolSettingPath : bookkeeping_.m_strSnFile;
  const bool barcode = plat::GetPrivateProfileInt("Options", "UseBarCode", 0, snFile.c_str()) == 1;
  // The rule's next serial as the drives get it and SN Setting shows it: with the
  // mask's fixed characters in front.
  const std::string next =
      TrimText(plat::GetProfileString(kGeneralInfoSection, "SerialNum", "0000000000000000001", snFile, 255));
  const std::string mask = TrimText(plat::GetProfileString(kGeneralInfoSection, "SerialNumMask", "", snFile, 255));
  serial_->setText(barcode ? QString("Using Barcode!") : Q(ApplyMaskPrefix(mask, next)));
  model_->setText(Q(values.modelName));
  for (const std::string& line : summary.lines) infoList_->addItem(Q(line));
}

// Turns the stored path back into a list entry, selects it and copies that master to the working
// file. Three places are recognised: the tool folder, its INI_files folder and a maker's folder
// within that.
void CPropertyPage_QXMP::RestoreParamFileChoice() {
  const std::string path = ReadToolText("IniFilePath", 260);
  if (path.empty()) return;
  const std::string folder = FolderOfPath(path);
  const size_t slash = path.find_last_of('\\');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string tool = ToolFolderText();
  std::string maker;
  for (const char* candidate : kMakerFolders) {
    if (folder.size() > 1 && folder.find(candidate, 1) != std::string::npos) {
      maker = candidate;
      break;
    }
  }
  std::string entry;
  // With the tool folder ".\", a file a.ini in ".\INI_files\ini_Intel(89)\" gives the entry
  // "INI_files\ini_Intel(89)\a.ini". The whole folder must match, so a file kept anywhere else
  // leaves the entry empty and nothing is restored.
  if (folder == tool) entry = name;
  else if (maker.empty() && folder == tool + "INI_files\\") entry = "INI_files\\" + name;
  else if (!maker.empty() && folder == tool + "INI_files\\" + maker + "\\") entry = "INI_files\\" + maker + "\\" + name;
  if (entry.empty()) return;
  const int index = paramFile_->findText(Q(entry), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0) return;
  paramFile_->setCurrentIndex(index);
  // Lets the next drop-down put this entry back after its refill.
  rememberedIndex_ = index;
  // A failed copy leaves the working file as it was, so the cache still holds good.
  if (plat::CopyFileOverwrite(".\\" + entry, g_strParamIniPath.Get())) plat::InvalidateProfileCache();
}

}  // namespace mainpage

// Scan: the tester boards (tester mode) or the port mapping, the flash ID of the
// first drive and the identify of every slot (U2A mode); and the parameter-file
// list that follows the flash ID.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "run/SlotDiscovery.h"
#include "ui/controls/CColorEdit.h"
#include "ui/controls/CImageButton.h"
#include "ui/mainpage/CPropertyPage_QXMP.h"
#include "ui/mainpage/LineSlots.h"
#include "ui/mainpage/OffWindowThread.h"
#include "ui/mainpage/ParamFileList.h"
#include "ui/mainpage/ToolSettings.h"

namespace mainpage {

namespace {

constexpr const char* kDetectFailedMessage = "Detect SATA Testers failed !!!";
constexpr int kFlashIdEntries = 64;
constexpr int kFlashIdEntryBytes = 8;

bool StationChecksUsbMode(int station) {
  return station == kStationMP || station == kStationReMP || station == kStationEraseMP || station == kStationRDT ||
         station == kStationReRDT;
}

}  // namespace

void CPropertyPage_QXMP::OnBnClickedScan() {
  if (RunActive() || scanning_) return;
  m_nStation = GetTestStation();
  if (g_bU2AMode) {
    // The enumeration asks each new disk whether it is a drive under test, and the
    // flash ID comes from the first drive: both wait on drives, so they run on a
    // worker while the window goes on; nothing of it touches a widget.
    const bool readFlashId = !LockCheck()->isChecked();
    const std::string label = TrimText(recipe::Text("Device Info", "ISP_MPBINCode", 261));
    std::string kept;
    int count = 0;
    scanning_ = true;
    scan_->setEnabled(false);
    start_->setEnabled(false);
    RunOffWindowThread([&] {
      Slots().RebuildMapping();
      if (!Slots().Refusal().empty() || !readFlashId) return;
      CMPEngine probe(1, 11, label, 0, 0);
      std::vector<uint8_t> table(kFlashIdEntries * kFlashIdEntryBytes, 0);
      if (!probe.GetScanAllFlashID(table.data())) return;
      for (int e = 0; e < kFlashIdEntries; ++e) {
        const uint8_t* id = &table[e * kFlashIdEntryBytes];
        const std::string text =
            FormatText("%02X %02X %02X %02X %02X %02X %02X", id[0], id[1], id[2], id[3], id[4], id[5], id[6]);
        if (text != "00 00 00 00 00 00 00") {
          kept = text;
          ++count;
        }
      }
    });
    scanning_ = false;
    scan_->setEnabled(!RunActive());
    start_->setEnabled(!RunActive());
    const std::string refusal = Slots().Refusal();
    if (!refusal.empty()) {
      UpdateSlotCaptions();
      plat::MessageBox("Scan: " + refusal, "Scan", plat::MB_OK | plat::MB_ICONERROR);
      return;
    }
    if (readFlashId) {
      m_strFlashId = kept;
      m_nFlashIdCount = count;
      m_bFlashIdKnown = true;
      FillParamFileList();
    }
    Slots().StartAllSlotIdentify();
    UpdateSlotCaptions();
    // The USB disks that are not drives under test and the drives beyond the
    // page's slots get no slot: the operator is told which.
    std::string leftAlone;
    for (const std::string& line : Slots().LeftAlone()) leftAlone += "\nleft alone: " + line;
    if (!leftAlone.empty()) plat::MessageBox("Scan:" + leftAlone, "Scan", plat::MB_OK | plat::MB_ICONINFORMATION);
    return;
  }

  m_bTesterFound = false;
  m_nTesterCount = 0;
  m_nMaxSlot = kTesterSlots;
  m_fwCheckFail.fill(0);
  m_pageReadFail.fill(0);
  for (int s = 1; s <= kTesterSlots; ++s) {
    m_label[s - 1] = std::to_string(s);
    StatusBox(s)->SetStatusColors(0xFFFFFF, kGrayTextColor);
    StatusBox(s)->SetWindowText("");
  }
  // Slots beyond the page's get no board and are not run: the operator is told
  // which (as the U2A Scan names the drives beyond the page's slots).
  const int pageSlots = std::min(m_nSlotNumber, kTesterSlots);
  std::string leftAlone;
  // The line runner finds the boards through the same discovery.
  LineSlotsFound found;
  std::string notFound;
  if (!FindLineSlots(false, pageSlots, Tester(), {}, found, notFound)) {
    // Two boards that report one slot are named: the operator relabels one.
    const std::string& why = Tester().Error();
    plat::MessageBox(why.empty() ? std::string(kDetectFailedMessage) : std::string(kDetectFailedMessage) + "\n" + why);
  } else {
    for (int s = 1; s <= kTesterSlots; ++s) {
      const int port = Tester().m_SlotDrive[s];
      m_label[s - 1].clear();
      if (port == 0 || s > pageSlots) continue;
      m_label[s - 1] = std::to_string(s);
      if (!CheckSlotTester(port, s)) m_fwCheckFail[s] = kCheckFailMark;
      if (!ReadSlotTesterPage(port, s)) m_pageReadFail[s] = kCheckFailMark;
      m_bTesterFound = true;
      ++m_nTesterCount;
    }
    if (m_nTesterCount == 0) plat::MessageBox(kDetectFailedMessage);
    // Boards found beyond the page's slots, and the slots of a line known to be
    // longer whose boards the board scan does not reach (it looks at the first
    // drives only).
    for (int s = pageSlots + 1; s <= std::max(CSataTester::kMaxSlot, LineSlotCount()); ++s) {
      if (s <= CSataTester::kMaxSlot && Tester().m_SlotDrive[s] != 0)
        leftAlone += FormatText("\nleft alone: slot %d (a tester board): beyond the page's %d slots", s, pageSlots);
      else if (s <= LineSlotCount())
        leftAlone += FormatText("\nleft alone: slot %d of the line: beyond the page's %d slots", s, pageSlots);
    }
    if (!leftAlone.empty()) plat::MessageBox("Scan:" + leftAlone, "Scan", plat::MB_OK | plat::MB_ICONINFORMATION);
  }
  // The runs take each slot's drive from the slot table: the boards just found.
  SlotTable::Values drives{};
  for (int s = 1; s <= kTesterSlots; ++s) drives[s] = m_label[s - 1].empty() ? 0 : Tester().m_SlotDrive[s];
  Slots().Slots().Publish(drives);
  bool warned = false;
  for (int s = 1; s <= kTesterSlots; ++s) {
    if (m_fwCheckFail[s] != kCheckFailMark) continue;
    const bool usb3 = m_testerType[s] == 4;
    plat::MessageBox(FormatText("Error: T_x08 !\nTesters_%s need update new firmware after V%d.%02x\n",
                                FormatText("%d,", s).c_str(), usb3 ? 3 : 1, usb3 ? 0x08 : 0x33));
    warned = true;
  }
  if (warned) m_bTesterWarning = 0;
  if (StationChecksUsbMode(m_nStation)) {
    warned = false;
    for (int s = 1; s <= kTesterSlots; ++s) {
      if (m_pageReadFail[s] != kCheckFailMark) continue;
      plat::MessageBox(FormatText("Error: T_x08 !\nTesters_%s Not Under USB_GEN3 mode : %d\n",
                                  FormatText("%d,", s).c_str(), m_usbMode[s]));
      warned = true;
    }
    if (warned) m_bTesterWarning = 0;
  }
  UpdateSlotCaptions();
}

bool CPropertyPage_QXMP::CheckSlotTester(int port, int slot) {
  CMPEngine engine(port, 1, slot, Bookkeeping().m_strLogFolder, StatusBox(1)->Model().get());
  const bool ok = engine.CheckTesterVersion(false);
  if (ok) m_strTesterFw = engine.Slot().board.fwVersion;
  m_testerType[slot] = engine.Slot().board.type;
  return ok;
}

bool CPropertyPage_QXMP::ReadSlotTesterPage(int port, int slot) {
  CMPEngine engine(port, 1, slot, Bookkeeping().m_strLogFolder, StatusBox(1)->Model().get());
  const bool ok = engine.ReadTesterPage();
  m_testerType[slot] = engine.Slot().board.type;
  if (!ok) return false;
  if (engine.Slot().board.type == 4) {
    const std::string version = TrimText(m_strTesterFw);
    if (!version.empty()) {
      const int major = version[0] - '0';
      const int minor = static_cast<int>(
          std::strtol(version.substr(version.size() >= 2 ? version.size() - 2 : 0).c_str(), nullptr, 16));
      if (major >= 3 && minor >= 3) m_usbMode[slot] = engine.Slot().board.usbGeneration;
    }
  }
  return true;
}

void CPropertyPage_QXMP::FillParamFileList() {
  ParamListInput input;
  input.flashId = m_strFlashId;
  input.flashIdKnown = m_bFlashIdKnown;
  input.iniFilePath = ReadToolText("IniFilePath", 260);
  input.mask = FlashIdMaskEdit()->text().toStdString();
  input.currentSelection = ParamFileCombo()->currentIndex();
  input.programFiles = plat::ListFolder(".\\", "*.ini");
  // The maker folder follows the code; list it once the choice knows it.
  ParamListChoice first = ChooseParamFileList(input);
  if (!first.changed) {
    plat::MessageBox(first.message);
    return;
  }
  input.makerFiles = plat::ListFolder(".\\" + first.makerFolder, "*.ini");
  const ParamListChoice choice = ChooseParamFileList(input);
  m_iniFiles = choice.entries;
  {
    filling_ = true;
    ParamFileCombo()->clear();
    for (const std::string& entry : choice.offered) ParamFileCombo()->addItem(QString::fromStdString(entry));
    ParamFileCombo()->setCurrentIndex(choice.selection);
    filling_ = false;
  }
  if (m_bFlashIdKnown && choice.selection >= 0) OnSelchangeParamFile();
}

}  // namespace mainpage

// The running-code check: which code the controller runs (boot code, burner code,
// firmware from flash, burn-in firmware), whether it is what the calling step
// needs, its version against the recipe, and the boot code's model name.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "device/DriveCommand.h"
#include "device/layouts/BoardReplyLayout.h"
#include "device/layouts/IdentifyLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"

namespace {

constexpr uint32_t kReplyBytes = 512;
constexpr int kIdentifyTries = 10;
constexpr uint32_t kIdentifyRetryMs = 50;

// Characters from `from` on; empty when the text is shorter.
std::string From(const std::string& text, size_t from) {
  return from < text.size() ? text.substr(from) : std::string();
}

bool PrefixIs(const std::string& name, const char* prefix) { return strncasecmp(name.c_str(), prefix, 3) == 0; }

// The first three characters of `other` as a prefix row; an empty text is no row.
bool PrefixOf(const std::string& name, const std::string& other) {
  return !other.empty() && strncasecmp(name.c_str(), other.c_str(), 3) == 0;
}

// strncasecmp over n characters of two texts that may be shorter than n.
bool SameText(const std::string& a, const std::string& b, size_t n) {
  return strncasecmp(a.c_str(), b.c_str(), n) == 0;
}

}  // namespace

bool CMPEngine::ChkRC(int mode, bool checkVersion, bool report, const std::string& expectedName, uint8_t* reply) {
  std::string customName = GetCustomFwName(false, expectedName);
  if (recipe::tool::Number("SetCustomFwName") == 0) customName.clear();

  std::string expectedVersion;
  if (checkVersion && m_SupportedController)
    expectedVersion = TrimText(recipe::Text("Device Info", "ISP_CodeVersion", 10));

  uint8_t nameReply[kReplyBytes] = {};
  if (m_Command->IsU2A()) {
    bool sent = false;
    for (int i = 0; i < kIdentifyTries && !sent; ++i) {
      if (i > 0 && !Pause(kIdentifyRetryMs)) break;
      sent = m_Command->Identify(nameReply);
    }
    if (!sent) return FailStep("I_B06", "[ChkRC]GetIdentify Command Fail", report);
    m_Drive.running.name = LeftTrimmed(identify::Text(nameReply, identify::kFwRevision));
  } else {
    if (!m_Command->GetICFWName(nameReply)) return FailStep("I_B06", "[ChkRC]GetICFWName Command Fail", report);
    m_Drive.running.name =
        LeftTrimmed(identify::AtaText(nameReply + boardreply::kRunningName, boardreply::kRunningNameLength));
  }
  const std::string& name = m_Drive.running.name;

  m_Drive.running.bootMode = m_Drive.running.burnMode = m_Drive.running.romMode = 0;
  if (!m_SupportedController) return FailStep("S_B07", "[ChkRC]Controller Type NOT supported by AP.", report);

  m_Drive.running.fwNameCharU = 0;
  m_Drive.running.rdtCodeRunning = 0;
  if (PrefixIs(name, "SBR")) {
    m_Drive.running.bootMode = 1;
    m_Drive.running.bootCodeVersion = From(name, 4);
  } else if (PrefixIs(name, "SBB")) {
    m_Drive.running.burnMode = 1;
    m_Drive.running.burnerCodeVersion = From(name, 5);
  } else if (PrefixIs(name, "SBF")) {
    m_Drive.running.romMode = 1;
  } else if (PrefixIs(name, "SBS") || PrefixIs(name, "RBS") || PrefixIs(name, "RDT")) {
    m_Drive.running.romMode = 1;
    m_Drive.running.rdtCodeRunning = 1;
  } else if (PrefixOf(name, customName) || PrefixOf(name, expectedName)) {
    m_Drive.running.romMode = 1;
  } else if (mode == 3 || mode == 4) {
    m_Drive.running.romMode = 1;
  } else {
    return FailStep("P_B03", "[ChkRC]Got FW-Name not correctly !!!", report);
  }

  if (reply && m_Drive.running.romMode && !m_Drive.running.rdtCodeRunning) std::memcpy(reply, nameReply, kReplyBytes);

  const std::string version = From(name, 3);
  if (mode == 0 && !m_Command->IsU2A() && !m_Drive.running.bootMode)
    return FailStep("I_B65", "[ChkRC]Not Running on Boot Code now", report);
  if (mode == 1) {
    if (!m_Drive.running.burnMode) return FailStep("I_B66", "[ChkRC]Not Running on Burner Code now", report);
    if (checkVersion && !SameText(version, expectedVersion, 5))
      return FailStep("P_B04", "[ChkRC]Burner Code Version Is Not Matched param.ini Setting", report);
  }
  if (mode == 2) {
    if (!m_Drive.running.romMode) {
      if (m_Slot.stationCode == 6)
        return FailStep("P_B09", "[ChkRC]Device don't do initial.Not Running on Flash Code now", report);
      return FailStep("I_B67", "[ChkRC]Not Running on Flash Code now", report);
    }
    if (checkVersion) {
      size_t n = 5;
      if (!customName.empty()) {
        // A custom name of three characters or fewer leaves no version to compare.
        expectedVersion = From(customName, 3);
        n = std::min<size_t>(5, expectedVersion.size());
      }
      if (!SameText(version, expectedVersion, n))
        return FailStep("P_B05", "[ChkRC]Flash Code Version Is Not Matched param.ini Setting", report);
    }
  }

  if (m_Drive.running.bootMode) {
    uint8_t page[kReplyBytes] = {};
    if (!m_Command->Identify(page)) return FailStep("I_x06", "[ChkRC]Issue Identify Command Failed.", report);
    const std::string model = identify::TrimmedText(page, identify::kModel);
    if (strncasecmp(model.c_str(), "QX00", 4) != 0)
      return FailStep("M_x03", "[ChkRC]Model Name NOT correct on Boot Code !!!", report);
  } else if (name.size() > 2 && name[2] == 'U') {
    m_Drive.running.fwNameCharU = 1;
  }
  return true;
}

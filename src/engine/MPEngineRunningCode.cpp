// The running-code check: which code the controller runs (boot code, burner code,
// firmware from flash, burn-in firmware), whether it is what the calling step
// needs, its version against the recipe, and the boot code's model name.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "device/DriveCommand.h"
#include "device/layouts/BoardReplyLayout.h"
#include "device/layouts/IdentifyLayout.h"
#include "engine/EngineFacts.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/RunningCodeNames.h"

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

// What the check compares the running name against, read before the drive is asked.
struct RunningCodeRecipe {
  std::string customName;       // the custom firmware name; empty when the tool settings turn it off
  std::string expectedVersion;  // ISP_CodeVersion, trimmed, when the version is checked
};

RunningCodeRecipe ReadRunningCodeRecipe(CMPEngine& e, bool checkVersion, const std::string& expectedName) {
  RunningCodeRecipe r;
  // Formed even when it is turned off: its reading reports a recipe whose image
  // name it cannot use.
  r.customName = e.GetCustomFwName(false, expectedName);
  if (recipe::tool::Number("SetCustomFwName") == 0) r.customName.clear();
  if (checkVersion && e.m_SupportedController)
    r.expectedVersion = TrimText(recipe::Text("Device Info", "ISP_CodeVersion", 10));
  return r;
}

// The running firmware's name into the drive's facts: the IDENTIFY firmware
// revision behind a bridge (retried, bounded), the board's name reply on a tester.
// `nameReply` (kReplyBytes) keeps the reply. "I_B06" when nothing could be read.
bool ReadRunningName(CMPEngine& e, uint8_t* nameReply, bool report) {
  RunningCode& running = EngineFacts::Drive(e).running;
  if (e.m_Command->IsU2A()) {
    bool sent = false;
    for (int i = 0; i < kIdentifyTries && !sent; ++i) {
      if (i > 0 && !e.Pause(kIdentifyRetryMs)) break;
      sent = e.m_Command->Identify(nameReply);
    }
    if (!sent) return e.FailStep("I_B06", "[ChkRC]GetIdentify Command Fail", report);
    e.NoteReportedSerial(nameReply);
    running.name = LeftTrimmed(identify::Text(nameReply, identify::kFwRevision));
    return true;
  }
  if (!e.m_Command->GetICFWName(nameReply)) return e.FailStep("I_B06", "[ChkRC]GetICFWName Command Fail", report);
  running.name = LeftTrimmed(identify::AtaText(nameReply + boardreply::kRunningName, boardreply::kRunningNameLength));
  return true;
}

// Sorts the running name into the code that runs (boot, burner, firmware from
// flash, burn-in firmware) with the versions the name carries. False when the name
// is none the check knows and `mode` (3 and 4 take any name) does not take it.
bool SortRunningName(RunningCode& running, int mode, const RunningCodeRecipe& recipe, const std::string& expectedName) {
  const std::string& name = running.name;
  running.fwNameCharU = 0;
  running.rdtCodeRunning = 0;
  if (PrefixIs(name, "SBR")) {
    running.bootMode = 1;
    running.bootCodeVersion = From(name, 4);
  } else if (PrefixIs(name, "SBB")) {
    running.burnMode = 1;
    running.burnerCodeVersion = From(name, 5);
  } else if (PrefixIs(name, "SBF")) {
    running.romMode = 1;
  } else if (PrefixIs(name, "SBS") || PrefixIs(name, "RBS") || PrefixIs(name, "RDT")) {
    running.romMode = 1;
    running.rdtCodeRunning = 1;
  } else if (PrefixOf(name, recipe.customName) || PrefixOf(name, expectedName) || mode == 3 || mode == 4) {
    running.romMode = 1;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool RunningCodeNameAccepted(const std::string& name) {
  // Mode 2, the strictest that takes firmware, with no expected name: what the
  // stations' own checks take as a drive of the controller.
  RunningCodeRecipe recipe;
  recipe.customName = CustomFwNameOfRecipe(false, "").name;
  if (recipe::tool::Number("SetCustomFwName") == 0) recipe.customName.clear();
  RunningCode running;
  running.name = name;
  return SortRunningName(running, 2, recipe, "");
}

namespace {

// Why the running code does not suit the calling step.
struct Refusal {
  const char* code;
  const char* message;
};

// The flash code's version (the name from its fourth character) against the custom
// name's (from its fourth character, at most 5 compared: a custom name of three
// characters or fewer leaves nothing to compare), else against the recipe's.
bool FlashVersionMatches(const std::string& version, const RunningCodeRecipe& recipe) {
  if (recipe.customName.empty()) return SameText(version, recipe.expectedVersion, 5);
  const std::string custom = From(recipe.customName, 3);
  return SameText(version, custom, std::min<size_t>(5, custom.size()));
}

// Mode 1: the burner code, of the recipe's version when it is checked.
std::optional<Refusal> BurnerRefusal(const RunningCode& running, bool checkVersion, const RunningCodeRecipe& recipe) {
  if (!running.burnMode) return Refusal{"I_B66", "[ChkRC]Not Running on Burner Code now"};
  if (checkVersion && !SameText(From(running.name, 3), recipe.expectedVersion, 5))
    return Refusal{"P_B04", "[ChkRC]Burner Code Version Is Not Matched param.ini Setting"};
  return std::nullopt;
}

// Mode 2: firmware from flash, of the expected version when it is checked. A drive
// not on it at the initial station has not been through the initial step.
std::optional<Refusal> FlashCodeRefusal(const RunningCode& running, bool checkVersion, const RunningCodeRecipe& recipe,
                                        int stationCode) {
  if (!running.romMode) {
    if (stationCode == 6) return Refusal{"P_B09", "[ChkRC]Device don't do initial.Not Running on Flash Code now"};
    return Refusal{"I_B67", "[ChkRC]Not Running on Flash Code now"};
  }
  if (checkVersion && !FlashVersionMatches(From(running.name, 3), recipe))
    return Refusal{"P_B05", "[ChkRC]Flash Code Version Is Not Matched param.ini Setting"};
  return std::nullopt;
}

// What `mode` demands of the sorted running code: 0 the boot code (not behind a
// bridge), 1 and 2 as above, 3 and 4 nothing.
std::optional<Refusal> ModeRefusal(const RunningCode& running, int mode, bool checkVersion,
                                   const RunningCodeRecipe& recipe, bool overBridge, int stationCode) {
  if (mode == 0 && !overBridge && !running.bootMode) return Refusal{"I_B65", "[ChkRC]Not Running on Boot Code now"};
  if (mode == 1) return BurnerRefusal(running, checkVersion, recipe);
  if (mode == 2) return FlashCodeRefusal(running, checkVersion, recipe, stationCode);
  return std::nullopt;
}

// On the boot code, the model name of its IDENTIFY must begin with "QX00"; on any
// other code a name whose third character is 'U' is marked.
bool CheckModelOrMark(CMPEngine& e, bool report) {
  RunningCode& running = EngineFacts::Drive(e).running;
  if (!running.bootMode) {
    if (running.name.size() > 2 && running.name[2] == 'U') running.fwNameCharU = 1;
    return true;
  }
  uint8_t page[kReplyBytes] = {};
  if (!e.m_Command->Identify(page)) return e.FailStep("I_x06", "[ChkRC]Issue Identify Command Failed.", report);
  e.NoteReportedSerial(page);
  const std::string model = identify::TrimmedText(page, identify::kModel);
  if (strncasecmp(model.c_str(), "QX00", 4) != 0)
    return e.FailStep("M_x03", "[ChkRC]Model Name NOT correct on Boot Code !!!", report);
  return true;
}

}  // namespace

bool CMPEngine::ChkRC(int mode, bool checkVersion, bool report, const std::string& expectedName, uint8_t* reply) {
  const RunningCodeRecipe recipe = ReadRunningCodeRecipe(*this, checkVersion, expectedName);
  uint8_t nameReply[kReplyBytes] = {};
  if (!ReadRunningName(*this, nameReply, report)) return false;

  RunningCode& running = m_Drive.running;
  running.bootMode = running.burnMode = running.romMode = 0;
  if (!m_SupportedController) return FailStep("S_B07", "[ChkRC]Controller Type NOT supported by AP.", report);
  if (!SortRunningName(running, mode, recipe, expectedName))
    return FailStep("P_B03", "[ChkRC]Got FW-Name not correctly !!!", report);
  if (reply && running.romMode && !running.rdtCodeRunning) std::memcpy(reply, nameReply, kReplyBytes);

  const std::optional<Refusal> refusal =
      ModeRefusal(running, mode, checkVersion, recipe, m_Command->IsU2A(), m_Slot.stationCode);
  if (refusal) return FailStep(refusal->code, refusal->message, report);
  return CheckModelOrMark(*this, report);
}

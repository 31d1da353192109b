/*
 * Answers feature and security commands by changing the drive's state, and inverts chosen bytes of
 * read data. RunAtaFeature takes the SMART and capacity commands itself and passes other opcodes
 * to Security, whose default answers NotMine. Register results go into state.out, the lock bits
 * live in state.securityWord, and settings and counters in state.features, so one command decides
 * how later ones are answered.
 */
#include "sim/AtaFeatureCommands.h"

#include <algorithm>
#include <cstring>

#include "sim/DriveReplies.h"
#include "sim/SimDrive.h"

namespace sim {
namespace {

constexpr uint16_t kSecEnabled = 1 << 1;
constexpr uint16_t kSecLocked = 1 << 2;
constexpr uint16_t kSecFrozen = 1 << 3;

bool DataOut(const AtaTransfer& t) { return t.phase == DataPhase::Out && t.data != nullptr && t.length >= 512; }

void SetLba(DriveState& state, uint8_t low, uint8_t mid, uint8_t high) {
  state.out.lba = static_cast<uint64_t>(low) | (static_cast<uint64_t>(mid) << 8) | (static_cast<uint64_t>(high) << 16);
}

// Frozen refuses everything here but another freeze, and no case clears that bit. Locked refuses
// only setting and disabling the password, so a locked drive can still be erased.
FeatureResult Security(SimDrive& drive, DriveState& state, const AtaCommand& command, const AtaTransfer& transfer) {
  DriveFeatures& f = state.features;
  uint16_t& word = state.securityWord;
  switch (command.command) {
    case 0xF1:  // SET PASSWORD
      if (!DataOut(transfer) || (word & (kSecFrozen | kSecLocked))) return FeatureResult::Abort;
      word |= kSecEnabled;
      ++f.passwordsSet;
      return FeatureResult::Done;
    case 0xF2:  // UNLOCK
      if (!DataOut(transfer) || (word & kSecFrozen)) return FeatureResult::Abort;
      word &= static_cast<uint16_t>(~kSecLocked);
      return FeatureResult::Done;
    case 0xF3:  // ERASE PREPARE
      if (word & kSecFrozen) return FeatureResult::Abort;
      f.erasePrepared = true;
      return FeatureResult::Done;
    case 0xF4:  // ERASE UNIT
      // ERASE PREPARE must come first and counts for one erase: success drops the flag, while a
      // refused erase keeps it.
      if (!DataOut(transfer) || !f.erasePrepared || (word & kSecFrozen)) return FeatureResult::Abort;
      f.erasePrepared = false;
      ++f.securityErases;
      state.userData.Clear();
      word &= static_cast<uint16_t>(~(kSecEnabled | kSecLocked));
      drive.StartBusy(f.securityEraseMs, f.securityEraseStatus);
      return FeatureResult::Done;
    case 0xF5:  // FREEZE LOCK
      word |= kSecFrozen;
      return FeatureResult::Done;
    case 0xF6:  // DISABLE PASSWORD
      if (!DataOut(transfer) || (word & (kSecFrozen | kSecLocked))) return FeatureResult::Abort;
      word &= static_cast<uint16_t>(~kSecEnabled);
      return FeatureResult::Done;
    default: return FeatureResult::NotMine;
  }
}

}  // namespace

FeatureResult RunAtaFeature(SimDrive& drive, DriveState& state, const AtaCommand& command,
                            const AtaTransfer& transfer) {
  DriveFeatures& f = state.features;
  switch (command.command) {
    case 0xB0:
      if (command.feature == 0xDA) {  // SMART RETURN STATUS
        SetLba(state, command.lbaLow, f.smartStatusMid, f.smartStatusHigh);
        return FeatureResult::Done;
      }
      if (command.feature == 0xD0 && !f.smartPage.empty()) {  // READ DATA, as a test set it
        if (transfer.phase != DataPhase::In || transfer.data == nullptr || transfer.length < 512)
          return FeatureResult::Abort;
        // The page may be shorter than the transfer, so the rest reads as zeros; a longer page is
        // cut.
        std::memset(transfer.data, 0, transfer.length);
        std::memcpy(transfer.data, f.smartPage.data(), std::min<size_t>(f.smartPage.size(), transfer.length));
        return FeatureResult::Done;
      }
      return FeatureResult::NotMine;
    case 0xF8: {  // READ NATIVE MAX ADDRESS (28-bit)
      // The 28-bit answer ends at 0x0FFFFFFF, which gives 0xFFFFFF in the LBA registers and 0xEF
      // in the device byte.
      const uint64_t last = std::min<uint64_t>(NativeSectors(state), 0x10000000) - 1;
      state.out.lba = last & 0xFFFFFF;
      state.out.device = static_cast<uint8_t>(0xE0 | ((last >> 24) & 0x0F));
      return FeatureResult::Done;
    }
    case 0xF9: {  // SET MAX ADDRESS (28-bit)
      const uint64_t last = command.Lba28();
      // The command names the last address, while maxAddress holds a count: last 999 stores 1000.
      if (last + 1 > NativeSectors(state)) return FeatureResult::Abort;
      f.maxAddress = last + 1;
      return FeatureResult::Done;
    }
    default: return Security(drive, state, command, transfer);
  }
}

// The data must be fresh from the read, because a second pass would invert the bytes back. With
// lba 100 and an entry 102 -> 515, byte 2 * 512 + 3 = 1027 is inverted.
void ApplyReadFaults(const DriveState& state, uint64_t lba, uint32_t sectors, uint8_t* data) {
  const auto& corrupt = state.features.corruptReads;
  for (auto it = corrupt.lower_bound(lba); it != corrupt.end() && it->first < lba + sectors; ++it) {
    data[(it->first - lba) * 512 + (it->second % 512)] ^= 0xFF;
  }
}

}  // namespace sim

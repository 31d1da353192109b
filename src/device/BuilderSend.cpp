#include "device/BuilderSend.h"

#include <algorithm>
#include <cstring>

#include "device/CommandBlocks.h"

namespace {

// The bridge answers a converted board command with its 14-byte status descriptor.
constexpr uint32_t kBridgeReplyBytes = atareturn::kBytes;

}  // namespace

int SendBuiltBlock(CDriveCommand& command, const uint8_t* block16, U2ASend u2a, DataPhase data, uint32_t timeoutSeconds,
                   BlockIoLayout layout) {
  std::memcpy(command.m_Cdb, block16, sizeof command.m_Cdb);
  if (!command.IsU2A() || u2a == U2ASend::Raw) {
    return command.SendCommand(command.m_DriveIndex, command.m_Cdb, data.dataIn, data.buffer, data.length,
                               timeoutSeconds);
  }
  switch (u2a) {
    case U2ASend::NotSent: return 0;
    case U2ASend::ConvertZeroBlock: {
      CDriveCommand::ConvertCdbForU2A(command.m_Cdb, layout);
      uint8_t zeros[kSectorBytes] = {};
      return command.SendCommand(command.m_DriveIndex, command.m_Cdb, false, zeros, kSectorBytes, timeoutSeconds);
    }
    case U2ASend::ConvertReply14: {
      // Read into a reply of the bridge's size, so a caller's shorter buffer is
      // never overrun, then hand the caller what fits.
      CDriveCommand::ConvertCdbForU2A(command.m_Cdb, layout);
      uint8_t reply[kBridgeReplyBytes] = {};
      int result =
          command.SendCommand(command.m_DriveIndex, command.m_Cdb, true, reply, kBridgeReplyBytes, timeoutSeconds);
      if (result == 0 && command.ReturnedRegisters()) {
        // A bridge that follows the standard puts the registers in the sense data
        // and moves no data.
        std::copy(command.ReturnedRegisters()->begin(), command.ReturnedRegisters()->end(), reply);
      }
      if (data.buffer != nullptr) { std::memcpy(data.buffer, reply, std::min(data.length, kBridgeReplyBytes)); }
      return result;
    }
    case U2ASend::ConvertCheckCondition:
      CDriveCommand::ConvertCdbForU2A(command.m_Cdb, layout);
      if (IsAtaPassThrough(command.m_Cdb)) command.m_Cdb[kPassThroughFlagsByte] |= kPassThroughCheckCondition;
      return command.SendCommand(command.m_DriveIndex, command.m_Cdb, data.dataIn, data.buffer, data.length,
                                 timeoutSeconds);
    case U2ASend::Convert:
    case U2ASend::Raw: break;
  }
  CDriveCommand::ConvertCdbForU2A(command.m_Cdb, layout);
  return command.SendCommand(command.m_DriveIndex, command.m_Cdb, data.dataIn, data.buffer, data.length,
                             timeoutSeconds);
}

#include "device/BuilderSend.h"

#include <algorithm>
#include <cstring>

#include "device/CommandBlocks.h"

namespace {

// The bridge answers a converted board command with its 14-byte status descriptor.
constexpr uint32_t kBridgeReplyBytes = 14;

}  // namespace

int SendBuiltBlock(CDriveCommand& command, const uint8_t* block16, U2ASend u2a, DataPhase data,
                   uint32_t timeoutSeconds, BlockIoLayout layout) {
  std::memcpy(command.m_Cdb, block16, sizeof command.m_Cdb);
  if (!command.IsU2A() || u2a == U2ASend::Raw) {
    return command.SendCommand(command.m_DriveIndex, command.m_Cdb, data.dataIn, data.buffer,
                               data.length, timeoutSeconds);
  }
  switch (u2a) {
    case U2ASend::NotSent:
      return 0;
    case U2ASend::ConvertZeroBlock: {
      CDriveCommand::ConvertCdbForU2A(command.m_Cdb, layout);
      uint8_t zeros[kSectorBytes] = {};
      return command.SendCommand(command.m_DriveIndex, command.m_Cdb, false, zeros, kSectorBytes,
                                 timeoutSeconds);
    }
    case U2ASend::ConvertReply14: {
      // Read into a reply of the bridge's size, so a caller's shorter buffer is
      // never overrun, then hand the caller what fits.
      CDriveCommand::ConvertCdbForU2A(command.m_Cdb, layout);
      uint8_t reply[kBridgeReplyBytes] = {};
      int result = command.SendCommand(command.m_DriveIndex, command.m_Cdb, true, reply,
                                       kBridgeReplyBytes, timeoutSeconds);
      if (data.buffer != nullptr) {
        std::memcpy(data.buffer, reply, std::min(data.length, kBridgeReplyBytes));
      }
      return result;
    }
    case U2ASend::Convert:
    case U2ASend::Raw:
      break;
  }
  CDriveCommand::ConvertCdbForU2A(command.m_Cdb, layout);
  return command.SendCommand(command.m_DriveIndex, command.m_Cdb, data.dataIn, data.buffer,
                             data.length, timeoutSeconds);
}

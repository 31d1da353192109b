// The golden table of every command builder: for each builder and a
// representative set of arguments, the blocks sent in tester mode and in U2A mode
// (or "not sent", or refused), with direction, data length, time-out and, for data
// out, the bytes that go. Shared by the golden test and the bridge-decoding test.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "device/BuilderTestSupport.h"
#include "device/DriveCommand.h"
#include "platform/Transport.h"

namespace buildertest {

// What goes out in the data phase of a data-out command.
enum class OutData { Caller, Zeros, Write00Pattern };

struct Send {
  std::string cdb;  // hex; bytes not given are 0
  plat::DataDirection direction = plat::DataDirection::None;
  uint32_t length = 0;
  uint32_t timeout = 900;
  OutData out = OutData::Caller;
};

// U2A column: a list of sends, "not sent" (reported as done), the tester sends
// unchanged, or refused without sending (an argument the bridge form cannot carry).
struct U2A {
  enum Kind { Sends, NotSent, SameAsTester, Refused } kind = Sends;
  std::vector<Send> sends;
};

using Call = std::function<bool(CDriveCommand&, Buffers&)>;

struct Row {
  std::string name;
  Call call;
  std::vector<Send> tester;
  U2A u2a;
  int triesOnFailure = 1;                   // sends of each block when the device refuses every one
  BlockIoLayout layout = BlockIoLayout::B;  // of a block I/O row
};

std::vector<Row> GoldenRows();

// The data a data-out send carries.
std::vector<uint8_t> ExpectedOutData(const Send& s, const Buffers& buffers);

// The sends of the row in the given mode; nullptr when nothing is sent.
const std::vector<Send>* SendsFor(const Row& row, bool u2a);

}  // namespace buildertest

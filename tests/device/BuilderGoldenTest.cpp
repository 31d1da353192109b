// The golden table of every command builder: for each builder and a
// representative set of arguments, the block sent in tester mode and in U2A mode
// (or "not sent"), with its direction, data length, time-out and, for data out,
// the bytes that go. Each row is run through the scripted mock transport in both
// modes, once with the device accepting every command and once with the device
// answering CHECK CONDITION, which every builder must report as a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/BuilderTestSupport.h"
#include "device/DriveCommand.h"
#include "platform/MockTransport.h"
#include "support/ScopedMockTransport.h"
#include "support/ScopedVirtualClock.h"

namespace {

using buildertest::Buffers;
using buildertest::kDrive;
using plat::DataDirection;

// What goes out in the data phase of a data-out command.
enum class OutData { Caller, Zeros, Write00Pattern };

struct Send {
  std::string cdb;  // hex; bytes not given are 0
  DataDirection direction = DataDirection::None;
  uint32_t length = 0;
  uint32_t timeout = 900;
  OutData out = OutData::Caller;
};

Send None(std::string cdb) { return {std::move(cdb), DataDirection::None, 0}; }
Send In(std::string cdb, uint32_t length, uint32_t timeout = 900) {
  return {std::move(cdb), DataDirection::In, length, timeout};
}
Send Out(std::string cdb, uint32_t length, OutData out = OutData::Caller) {
  return {std::move(cdb), DataDirection::Out, length, 900, out};
}

// U2A column: a list of sends, "not sent", or the tester sends unchanged.
struct U2A {
  enum Kind { Sends, NotSent, SameAsTester } kind = Sends;
  std::vector<Send> sends;
};
U2A Conv(Send s) { return {U2A::Sends, {std::move(s)}}; }
const U2A kNotSent{U2A::NotSent, {}};
const U2A kRaw{U2A::SameAsTester, {}};

using Call = std::function<bool(CDriveCommand&, Buffers&)>;

struct Row {
  std::string name;
  Call call;
  std::vector<Send> tester;
  U2A u2a;
  int triesOnFailure = 1;  // sends of each block when the device refuses every one
};

uint8_t* I(Buffers& b) { return b.in.data(); }
const uint8_t* O(Buffers& b) { return b.out.data(); }

std::vector<Row> GoldenRows() {
  using C = CDriveCommand;
  std::vector<Row> rows = {
      // ---- access key and tunnel no-op ----
      {"AP_Key(false)", [](C& c, Buffers&) { return c.AP_Key(false) == 1; },
       {None("08 F2 71 00 8A 51 0A 5A A5 7E A0 00")},
       Conv(None("A1 06 00 51 0A 5A A5 7E A0 8A 00 00"))},
      {"AP_Key(true)", [](C& c, Buffers&) { return c.AP_Key(true) != 0; },
       {In("08 F2 71 00 8A 51 0A 5A A5 7E A0 01", 16)},
       Conv(None("A1 06 00 51 0A 5A A5 7E A0 8A 00 00"))},
      {"TunnelNull", [](C& c, Buffers&) { return c.TunnelNull(); }, {None("08 F2 71")}, kRaw},

      // ---- vendor reads ----
      {"EraseISPCode", [](C& c, Buffers& b) { return c.EraseISPCode(I(b)); },
       {In("08 F2 71 01 21 46 01 00 00 00 A0 01", 512)},
       Conv(In("A1 08 0E 46 01 00 00 00 A0 21", 512))},
      {"VendorRead11(b8 22, b9 33, b7 11, 3)",
       [](C& c, Buffers& b) { return c.VendorRead11(I(b), 0x22, 0x33, 0x11, 3); },
       {In("08 F2 71 01 21 11 03 11 22 33 A0 03", 1536)},
       Conv(In("A1 08 0E 11 03 11 22 33 A0 21", 1536))},
      {"DirectReadSRAM(2, 12, 34)", [](C& c, Buffers& b) { return c.DirectReadSRAM(I(b), 2, 0x12, 0x34); },
       {In("08 F2 71 01 21 12 02 00 12 34 A0 02", 1024)},
       Conv(In("A1 08 0E 12 02 00 12 34 A0 21", 1024))},
      {"DirectReadSRAM(1, 0, 0)", [](C& c, Buffers& b) { return c.DirectReadSRAM(I(b), 1, 0, 0); },
       {In("08 F2 71 01 21 12 01 00 00 00 A0 01", 512)},
       Conv(In("A1 08 0E 12 01 00 00 00 A0 21", 512))},
      {"ISPReadPRAM_DDR(128, 1)", [](C& c, Buffers& b) { return c.ISPReadPRAM_DDR(I(b), 128, 1); },
       {In("08 F2 71 01 21 12 80 00 00 01 A0 80", 65536)},
       Conv(In("A1 08 0E 12 80 00 00 01 A0 21", 65536))},
      {"GetSystemInfo(1)", [](C& c, Buffers& b) { return c.GetSystemInfo(I(b), 1); },
       {In("08 F2 71 01 21 13 01 00 00 00 A0 01", 512)},
       Conv(In("A1 08 0E 13 01 00 00 00 A0 21", 512))},
      {"GetSystemInfo(255)", [](C& c, Buffers& b) { return c.GetSystemInfo(I(b), 255); },
       {In("08 F2 71 01 21 13 FF 00 00 00 A0 FF", 130560)},
       Conv(In("A1 08 0E 13 FF 00 00 00 A0 21", 130560))},
      {"GetFlashID(3)", [](C& c, Buffers& b) { return c.GetFlashID(I(b), 3); },
       {In("08 F2 71 01 21 14 01 00 00 03 A0 01", 512, 6)},
       Conv(In("A1 08 0E 14 01 00 00 03 A0 21", 512, 6))},
      {"ScanAllFlashID", [](C& c, Buffers& b) { return c.ScanAllFlashID(I(b)); },
       {In("08 F2 71 01 21 15 01 00 00 00 A0 01", 512, 6)},
       Conv(In("A1 08 0E 15 01 00 00 00 A0 21", 512, 6))},
      {"ReadUniqueID(2, 0x1234)", [](C& c, Buffers& b) { return c.ReadUniqueID(I(b), 2, 0x1234); },
       {In("08 F2 71 01 21 16 01 34 12 02 A0 01", 512)},
       Conv(In("A1 08 0E 16 01 34 12 02 A0 21", 512))},
      {"DirectReadInfoBlock(0)", [](C& c, Buffers& b) { return c.DirectReadInfoBlock(I(b), 0); },
       {In("08 F2 71 01 21 28 01 00 00 00 A0 01", 512)},
       Conv(In("A1 08 0E 28 01 00 00 00 A0 21", 512))},
      {"DirectReadInfoBlock(1)", [](C& c, Buffers& b) { return c.DirectReadInfoBlock(I(b), 1); },
       {In("08 F2 71 01 21 28 01 01 00 00 A0 01", 512)},
       Conv(In("A1 08 0E 28 01 01 00 00 A0 21", 512))},
      {"DirectReadInfoBlock(3)", [](C& c, Buffers& b) { return c.DirectReadInfoBlock(I(b), 3); },
       {In("08 F2 71 01 21 28 02 03 00 00 A0 02", 1024)},
       Conv(In("A1 08 0E 28 02 03 00 00 A0 21", 1024))},
      {"UpdateInfoCode(read)", [](C& c, Buffers& b) { return c.UpdateInfoCode(I(b), true); },
       {In("08 F2 71 01 21 29 01 00 00 00 A0 01", 512)},
       Conv(In("A1 08 0E 29 01 00 00 00 A0 21", 512))},
      {"Vender_Check_CRC(1)", [](C& c, Buffers& b) { return c.Vender_Check_CRC(I(b), 1); },
       {In("08 F2 71 01 21 30 01 00 00 00 A0 01", 512)},
       Conv(In("A1 08 0E 30 01 00 00 00 A0 21", 512))},
      {"ISPVerifyFlash(8, 0, 0)", [](C& c, Buffers& b) { return c.ISPVerifyFlash(I(b), 8, 0, 0); },
       {In("08 F2 71 01 21 31 08 00 00 00 A0 08", 4096)},
       Conv(In("A1 08 0E 31 08 00 00 00 A0 21", 4096))},
      {"ISPVerifyFlash(128, 5, 1)", [](C& c, Buffers& b) { return c.ISPVerifyFlash(I(b), 128, 5, 1); },
       {In("08 F2 71 01 21 31 80 00 05 01 A0 80", 65536)},
       Conv(In("A1 08 0E 31 80 00 05 01 A0 21", 65536))},
      {"Get_RDT_BadBlock_Log(0, 0x180, 128)",
       [](C& c, Buffers& b) { return c.Get_RDT_BadBlock_Log(I(b), 0, 0x180, 128); },
       {In("08 F2 71 01 21 50 80 00 80 01 A0 80", 65536)},
       Conv(In("A1 08 0E 50 80 00 80 01 A0 21", 65536))},
      {"Get_RDT_Temperature_Time_Log(1, 0x1234, 5)",
       [](C& c, Buffers& b) { return c.Get_RDT_Temperature_Time_Log(I(b), 1, 0x1234, 5); },
       {In("08 F2 71 01 21 51 05 01 34 12 A0 05", 2560)},
       Conv(In("A1 08 0E 51 05 01 34 12 A0 21", 2560))},
      {"Get_RDT_SDR_Log(0, 0, 1)", [](C& c, Buffers& b) { return c.Get_RDT_SDR_Log(I(b), 0, 0, 1); },
       {In("08 F2 71 01 21 52 01 00 00 00 A0 01", 512)},
       Conv(In("A1 08 0E 52 01 00 00 00 A0 21", 512))},
      {"Get_RDT_BadBlock_SpecialLog(5, 0)",
       [](C& c, Buffers& b) { return c.Get_RDT_BadBlock_SpecialLog(I(b), 5, 0); },
       {In("08 F2 71 01 21 54 05 00 00 00 A0 80", 2560)},
       Conv(In("A1 08 0E 54 05 00 00 00 A0 21", 2560))},
      {"Get_RDT_BadBlock_SpecialLog(128, 0x280)",
       [](C& c, Buffers& b) { return c.Get_RDT_BadBlock_SpecialLog(I(b), 128, 0x280); },
       {In("08 F2 71 01 21 54 80 00 80 02 A0 80", 65536)},
       Conv(In("A1 08 0E 54 80 00 80 02 A0 21", 65536))},
      {"Read4ByteReg(0x33)", [](C& c, Buffers& b) { return c.Read4ByteReg(I(b), 0x33); },
       {In("08 F2 71 01 21 61 01 00 33 00 A0 01", 512)},
       Conv(In("A1 08 0E 61 01 00 33 00 A0 21", 512))},
      {"VendorRead72(2)", [](C& c, Buffers& b) { return c.VendorRead72(I(b), 2); },
       {In("08 F2 71 01 21 72 02 00 00 00 A0 02", 1024)},
       Conv(In("A1 08 0E 72 02 00 00 00 A0 21", 1024))},
      {"Get_ALLBadBlockCount_perCE", [](C& c, Buffers& b) { return c.Get_ALLBadBlockCount_perCE(I(b)); },
       {In("08 F2 71 01 21 76 01 00 00 00 A0 01", 512)},
       Conv(In("A1 08 0E 76 01 00 00 00 A0 21", 512))},
      {"Get_ALLBadBlockAddress_perCE(4)",
       [](C& c, Buffers& b) { return c.Get_ALLBadBlockAddress_perCE(I(b), 4); },
       {In("08 F2 71 01 21 77 04 00 00 00 A0 04", 2048)},
       Conv(In("A1 08 0E 77 04 00 00 00 A0 21", 2048))},
      {"Get_LaterBadBlockCount_perCE", [](C& c, Buffers& b) { return c.Get_LaterBadBlockCount_perCE(I(b)); },
       {In("08 F2 71 01 21 78 01 00 00 00 A0 01", 512)},
       Conv(In("A1 08 0E 78 01 00 00 00 A0 21", 512))},
      {"Get_LaterBadBlockAddress_perCE(3)",
       [](C& c, Buffers& b) { return c.Get_LaterBadBlockAddress_perCE(I(b), 3); },
       {In("08 F2 71 01 21 79 03 00 00 00 A0 03", 1536)},
       Conv(In("A1 08 0E 79 03 00 00 00 A0 21", 1536))},
      {"Get_EarlyBadBlockCount_perCE", [](C& c, Buffers& b) { return c.Get_EarlyBadBlockCount_perCE(I(b)); },
       {In("08 F2 71 01 21 7A 01 00 00 00 A0 01", 512)},
       Conv(In("A1 08 0E 7A 01 00 00 00 A0 21", 512))},
      {"Get_EarlyBadBlockAddress_perCE(2)",
       [](C& c, Buffers& b) { return c.Get_EarlyBadBlockAddress_perCE(I(b), 2); },
       {In("08 F2 71 01 21 7B 02 00 00 00 A0 02", 1024)},
       Conv(In("A1 08 0E 7B 02 00 00 00 A0 21", 1024))},
      {"Get_BurnerEarlyBadCount_perCE",
       [](C& c, Buffers& b) { return c.Get_BurnerEarlyBadCount_perCE(I(b)); },
       {In("08 F2 71 01 21 7C 01 00 00 00 A0 01", 512)},
       Conv(In("A1 08 0E 7C 01 00 00 00 A0 21", 512))},
      {"Get_BurnerEarlyBadAddress_perCE(6)",
       [](C& c, Buffers& b) { return c.Get_BurnerEarlyBadAddress_perCE(I(b), 6); },
       {In("08 F2 71 01 21 7D 06 00 00 00 A0 06", 3072)},
       Conv(In("A1 08 0E 7D 06 00 00 00 A0 21", 3072))},
      {"ReadBBT(16, mode 1, 0x1234)", [](C& c, Buffers& b) { return c.ReadBBT(I(b), 16, 1, 0x1234); },
       {In("08 F2 71 01 21 7F 10 01 00 00 A0 10", 8192)},
       Conv(In("A1 08 0E 7F 10 01 00 00 A0 21", 8192))},
      {"ReadBBT(16, mode 0, 0x1234)", [](C& c, Buffers& b) { return c.ReadBBT(I(b), 16, 0, 0x1234); },
       {In("08 F2 71 01 21 7F 10 00 34 12 A0 10", 8192)},
       Conv(In("A1 08 0E 7F 10 00 34 12 A0 21", 8192))},
      {"ReadBBT(1, mode 2, 0x10000 ignored)", [](C& c, Buffers& b) { return c.ReadBBT(I(b), 1, 2, 0x10000); },
       {In("08 F2 71 01 21 7F 01 02 00 00 A0 01", 512)},
       Conv(In("A1 08 0E 7F 01 02 00 00 A0 21", 512))},
      {"VendorReadA8(true)", [](C& c, Buffers& b) { return c.VendorReadA8(I(b), true); },
       {In("08 F2 71 01 21 A8 01 00 01 00 A0 01", 512)},
       Conv(In("A1 08 0E A8 01 00 01 00 A0 21", 512))},
      {"VendorReadA8(false)", [](C& c, Buffers& b) { return c.VendorReadA8(I(b), false); },
       {In("08 F2 71 01 21 A8 01 00 00 00 A0 01", 512)},
       Conv(In("A1 08 0E A8 01 00 00 00 A0 21", 512))},

      // ---- vendor writes ----
      {"VendorWrite00", [](C& c, Buffers&) { return c.VendorWrite00(); },
       {Out("08 F2 71 03 31 00 01 00 00 00 A0 01", 512, OutData::Write00Pattern)}, kRaw},
      {"ResetCard", [](C& c, Buffers&) { return c.ResetCard(); },
       {None("08 F2 71 09 31 01 01 00 20 00 A0 01")},
       Conv(Out("A1 0A 06 01 01 00 20 00 A0 31", 512, OutData::Zeros))},
      {"Reset_Smart", [](C& c, Buffers&) { return c.Reset_Smart(); },
       {None("08 F2 71 09 31 02 01 00 20 00 A0 01")},
       Conv(Out("A1 0A 06 02 01 00 20 00 A0 31", 512, OutData::Zeros))},
      {"Vendor_UnLock_Forzen", [](C& c, Buffers&) { return c.Vendor_UnLock_Forzen(); },
       {Out("08 F2 71 03 31 05 01 00 00 00 A0 01", 512, OutData::Zeros)},
       Conv(Out("A1 0A 06 05 01 00 00 00 A0 31", 512, OutData::Zeros))},
      {"SetCEMap", [](C& c, Buffers& b) { return c.SetCEMap(O(b)); },
       {Out("08 F2 71 03 31 06 01 00 01 00 A0 01", 512)},
       Conv(Out("A1 0A 06 06 01 00 01 00 A0 31", 512))},
      {"PreFormat(type 2, no wait)", [](C& c, Buffers& b) { return c.PreFormat(O(b), 2, false); },
       {Out("08 F2 71 09 31 08 01 00 10 00 A0 01", 512)},
       Conv(Out("A1 0A 06 08 01 00 10 00 A0 31", 512))},
      {"PreFormat(type 0, wait)", [](C& c, Buffers& b) { return c.PreFormat(O(b), 0, true); },
       {Out("08 F2 71 09 31 08 02 01 10 01 A0 02", 1024)},
       Conv(Out("A1 0A 06 08 02 01 10 01 A0 31", 1024))},
      {"PreFormat(type 1, wait)", [](C& c, Buffers& b) { return c.PreFormat(O(b), 1, true); },
       {Out("08 F2 71 09 31 08 02 01 10 02 A0 02", 1024)},
       Conv(Out("A1 0A 06 08 02 01 10 02 A0 31", 1024))},
      {"JumpToBoot", [](C& c, Buffers&) { return c.JumpToBoot(); },
       {None("08 F2 71 09 31 0F 01 00 20 00 A0 01")},
       Conv(Out("A1 0A 06 0F 01 00 20 00 A0 31", 512, OutData::Zeros))},
      {"CACHE_WRITE_FLASH(channel 2, bank 1, die 3, 16)",
       [](C& c, Buffers& b) { return c.CACHE_WRITE_FLASH(O(b), 2, 1, 3, 16); },
       {Out("08 F2 71 03 31 21 10 03 02 01 A0 10", 8192)},
       Conv(Out("A1 0A 06 21 10 03 02 01 A0 31", 8192))},
      {"DirectWriteSRAM(1, 0, 0x33)", [](C& c, Buffers& b) { return c.DirectWriteSRAM(O(b), 1, 0, 0x33); },
       {Out("08 F2 71 03 31 24 01 00 00 33 A0 01", 512)},
       Conv(Out("A1 0A 06 24 01 00 00 33 A0 31", 512))},
      {"DirectWriteInfoBlock(0)", [](C& c, Buffers& b) { return c.DirectWriteInfoBlock(O(b), 0); },
       {Out("08 F2 71 03 31 25 01 00 00 00 A0 01", 512)},
       Conv(Out("A1 0A 06 25 01 00 00 00 A0 31", 512))},
      {"DirectWriteInfoBlock(3)", [](C& c, Buffers& b) { return c.DirectWriteInfoBlock(O(b), 3); },
       {Out("08 F2 71 03 31 25 04 03 00 00 A0 04", 2048)},
       Conv(Out("A1 0A 06 25 04 03 00 00 A0 31", 2048))},
      {"EraseAllBlock(0x11, polling)", [](C& c, Buffers&) { return c.EraseAllBlock(0x11, true); },
       {None("08 F2 71 09 31 26 01 01 20 11 A0 01")},
       Conv(Out("A1 0A 06 26 01 01 20 11 A0 31", 512, OutData::Zeros))},
      {"EraseAllBlock(0x05, no polling)", [](C& c, Buffers&) { return c.EraseAllBlock(0x05, false); },
       {None("08 F2 71 09 31 26 01 00 20 05 A0 01")},
       Conv(Out("A1 0A 06 26 01 00 20 05 A0 31", 512, OutData::Zeros))},
      {"DoCut_EFuse(0, 1)", [](C& c, Buffers&) { return c.DoCut_EFuse(0, 1); },
       {Out("08 F2 71 03 31 27 01 00 01 00 A0 01", 512, OutData::Zeros)}, kRaw},
      {"UpdateInfoCode(write)", [](C& c, Buffers& b) { return c.UpdateInfoCode(b.out.data(), false); },
       {Out("08 F2 71 03 31 29 01 01 00 00 A0 01", 512)},
       Conv(Out("A1 0A 06 29 01 01 00 00 A0 31", 512))},
      {"ISPProgramPRAM(128, flag)", [](C& c, Buffers& b) { return c.ISPProgramPRAM(O(b), 128, true); },
       {Out("08 F2 71 03 31 40 80 00 01 00 A0 80", 65536)},
       Conv(Out("A1 0A 06 40 80 00 01 00 A0 31", 65536))},
      {"ISPProgramPRAM(7, no flag)", [](C& c, Buffers& b) { return c.ISPProgramPRAM(O(b), 7, false); },
       {Out("08 F2 71 03 31 40 07 00 00 00 A0 07", 3584)},
       Conv(Out("A1 0A 06 40 07 00 00 00 A0 31", 3584))},
      {"ISPProgramFlash", [](C& c, Buffers&) { return c.ISPProgramFlash(); },
       {None("08 F2 71 09 31 41 01 00 20 00 A0 01")},
       Conv(Out("A1 0A 06 41 01 00 20 00 A0 31", 512, OutData::Zeros))},
      {"DetectThermalSensor(2)", [](C& c, Buffers&) { return c.DetectThermalSensor(2); },
       {None("08 F2 71 09 31 52 01 00 20 00 A2 01")},
       Conv(None("A1 0A 06 52 01 00 20 00 A2 31"))},
      {"DetectThermalSensor(0x13) keeps the low nibble", [](C& c, Buffers&) { return c.DetectThermalSensor(0x13); },
       {None("08 F2 71 09 31 52 01 00 20 00 A3 01")},
       Conv(None("A1 0A 06 52 01 00 20 00 A3 31"))},
      {"Write4ByteReg(1)", [](C& c, Buffers& b) { return c.Write4ByteReg(O(b), 1); },
       {Out("08 F2 71 03 31 60 01 00 01 00 A0 01", 512)},
       Conv(Out("A1 0A 06 60 01 00 01 00 A0 31", 512))},
      {"SetScanBadParameter", [](C& c, Buffers& b) { return c.SetScanBadParameter(O(b)); },
       {Out("08 F2 71 09 31 70 01 00 10 00 A0 01", 512)},
       Conv(Out("A1 0A 06 70 01 00 10 00 A0 31", 512)), 10},
      {"SetScanBadParameterUsb3", [](C& c, Buffers& b) { return c.SetScanBadParameterUsb3(O(b)); },
       {Out("08 F2 71 03 31 70 01 00 00 00 A0 01", 512)},
       Conv(Out("A1 0A 06 70 01 00 00 00 A0 31", 512))},
      {"Vender_Send_Seed(32)", [](C& c, Buffers& b) { return c.Vender_Send_Seed(O(b), 32); },
       {Out("08 F2 71 03 31 80 20 00 00 00 A0 20", 16384)},
       Conv(Out("A1 0A 06 80 20 00 00 00 A0 31", 16384))},
      {"WriteBBT(8, 0, 0x21400)", [](C& c, Buffers& b) { return c.WriteBBT(O(b), 8, 0, 0x21400); },
       {Out("08 F2 71 03 31 81 08 00 0A 01 A0 08", 4096)},
       Conv(Out("A1 0A 06 81 08 00 0A 01 A0 31", 4096))},
      {"Vender_Send_Binfile(128, block 3, flag)",
       [](C& c, Buffers& b) { return c.Vender_Send_Binfile(O(b), 128, 3, true); },
       {Out("08 F2 71 03 31 82 80 00 03 01 A0 80", 65536)},
       Conv(Out("A1 0A 06 82 80 00 03 01 A0 31", 65536))},
      {"Vender_Send_Binfile(9, block 0, no flag)",
       [](C& c, Buffers& b) { return c.Vender_Send_Binfile(O(b), 9, 0, false); },
       {Out("08 F2 71 03 31 82 09 00 00 00 A0 09", 4608)},
       Conv(Out("A1 0A 06 82 09 00 00 00 A0 31", 4608))},
      {"VendorWriteA3", [](C& c, Buffers&) { return c.VendorWriteA3(); },
       {Out("08 F2 71 09 31 A3 01 00 10 00 A0 01", 512, OutData::Zeros)}, kRaw},
      {"Vender_InitialPadAndDrive(0)", [](C& c, Buffers& b) { return c.Vender_InitialPadAndDrive(O(b), 0); },
       {Out("08 F2 71 03 31 AA 02 00 00 00 A0 01", 1024)},
       Conv(Out("A1 0A 06 AA 02 00 00 00 A0 31", 1024))},
      {"Scan_SDLL(0xFF, bank 1, die 2, 16)", [](C& c, Buffers& b) { return c.Scan_SDLL(O(b), 0xFF, 1, 2, 16); },
       {Out("08 F2 71 03 31 AB 10 02 FF 01 A0 10", 8192)},
       Conv(Out("A1 0A 06 AB 10 02 FF 01 A0 31", 8192))},
      {"ISPProgramPRAM_ICode(128, loop 2, last 1)",
       [](C& c, Buffers& b) { return c.ISPProgramPRAM_ICode(O(b), 128, 2, 1); },
       {Out("08 F2 71 03 31 BD 80 00 01 02 A0 80", 65536)},
       Conv(Out("A1 0A 06 BD 80 00 01 02 A0 31", 65536))},
      {"ISPVerifyPRAM_ICode(64, loop 2)", [](C& c, Buffers& b) { return c.ISPVerifyPRAM_ICode(O(b), 64, 2); },
       {Out("08 F2 71 03 31 BE 40 00 00 02 A0 40", 32768)},
       Conv(Out("A1 0A 06 BE 40 00 00 02 A0 31", 32768))},
      {"TriggerStatusPolling", [](C& c, Buffers&) { return c.TriggerStatusPolling(); },
       {Out("08 F2 71 03 31 CC 01 00 00 00 A0 01", 512, OutData::Zeros)},
       Conv(Out("A1 0A 06 CC 01 00 00 00 A0 31", 512, OutData::Zeros))},

      // ---- block I/O, layout A (byte length) ----
      {"ReadDataUDMA48(65536, 0x123456789A)",
       [](C& c, Buffers& b) { return c.ReadDataUDMA48(I(b), 65536, 0x123456789AULL); },
       {In("08 F2 48 25 80 9A 78 56 34 12 00 80", 65536)},
       Conv(In("85 15 0E 00 00 00 80 34 9A 12 78 00 56 00 25 00", 65536))},
      {"WriteDataUDMA48(255 sectors, 0x0F000001)",
       [](C& c, Buffers& b) { return c.WriteDataUDMA48(O(b), 255 * 512, 0x0F000001); },
       {Out("08 F2 48 35 FF 01 00 00 0F 00 00 FF", 130560)},
       Conv(Out("85 17 06 00 00 00 FF 0F 01 00 00 00 00 00 35 00", 130560))},
      {"WriteDataPIO48(4096, 0x1000)", [](C& c, Buffers& b) { return c.WriteDataPIO48(O(b), 4096, 0x1000); },
       {Out("08 F2 48 34 08 00 10 00 00 00 00 08", 4096)},
       Conv(Out("85 0B 06 00 00 00 08 00 00 00 10 00 00 00 34 00", 4096))},
      {"ReadDataPIO48(512, 2^48 - 1)", [](C& c, Buffers& b) { return c.ReadDataPIO48(I(b), 512, 0xFFFFFFFFFFFFULL); },
       {In("08 F2 48 24 01 FF FF FF FF FF FF 01", 512)},
       Conv(In("85 09 0E 00 00 00 01 FF FF FF FF FF FF 00 24 00", 512))},

      // ---- block I/O, layout B (sector count) ----
      {"ReadDataUDMA48Usb3(256, 0x123456789A)",
       [](C& c, Buffers& b) { return c.ReadDataUDMA48Usb3(I(b), 256, 0x123456789AULL); },
       {In("08 F2 48 25 00 01 9A 78 56 34 12 00", 131072)},
       Conv(In("85 15 0E 00 00 01 00 34 9A 12 78 00 56 00 25 00", 131072))},
      {"ReadDataUDMA48Usb3(8, 0x1000)", [](C& c, Buffers& b) { return c.ReadDataUDMA48Usb3(I(b), 8, 0x1000); },
       {In("08 F2 48 25 08 00 00 10 00 00 00 00", 4096)},
       Conv(In("85 15 0E 00 00 00 08 00 00 00 10 00 00 00 25 00", 4096))},
      {"WriteDataUDMA48Usb3(1024, 1024)", [](C& c, Buffers& b) { return c.WriteDataUDMA48Usb3(O(b), 1024, 1024); },
       {Out("08 F2 48 35 00 04 00 04 00 00 00 00", 524288)},
       Conv(Out("85 17 06 00 00 04 00 00 00 00 04 00 00 00 35 00", 524288))},
      {"WriteDataPIO48Usb3(0x102, 0x0A0B0C0D0E0F)",
       [](C& c, Buffers& b) { return c.WriteDataPIO48Usb3(O(b), 0x102, 0x0A0B0C0D0E0FULL); },
       {Out("08 F2 48 34 02 01 0F 0E 0D 0C 0B 0A", 132096)},
       Conv(Out("85 0B 06 00 00 01 02 0C 0F 0B 0E 0A 0D 00 34 00", 132096))},
      {"ReadDataPIO48Usb3(1, 0)", [](C& c, Buffers& b) { return c.ReadDataPIO48Usb3(I(b), 1, 0); },
       {In("08 F2 48 24 01 00 00 00 00 00 00 00", 512)},
       Conv(In("85 09 0E 00 00 00 01 00 00 00 00 00 00 00 24 00", 512))},

      // ---- tester board ----
      {"CardDetect(16)", [](C& c, Buffers& b) { return c.CardDetect(I(b), 16); },
       {In("08 F2 50 00 00 00 00 00 00 00 00 01", 16)}, Conv(In("A1 1E 2E 00 01", 14))},
      {"DisableDEVSLP(2)", [](C& c, Buffers&) { return c.DisableDEVSLP(2); }, {None("08 F2 50 05 02")}, kRaw},
      {"DEVSLP_IO_Control(1)", [](C& c, Buffers&) { return c.DEVSLP_IO_Control(1); },
       {None("08 F2 50 05 01")}, Conv(None("A1 1E 2E 00 01"))},
      {"DEVSLP_IO_Control(2)", [](C& c, Buffers&) { return c.DEVSLP_IO_Control(2); },
       {None("08 F2 50 05 02")}, Conv(None("A1 1E 2E 00 01"))},
      {"DEVSLP_SET_Feature(1)", [](C& c, Buffers&) { return c.DEVSLP_SET_Feature(1); },
       {None("08 F2 50 06 01")}, Conv(None("A1 1E 2E 00 01"))},
      {"DEVSLP_SET_Feature(0)", [](C& c, Buffers&) { return c.DEVSLP_SET_Feature(0); },
       {None("08 F2 50 06 00")}, Conv(None("A1 1E 2E 00 01"))},
      {"AdjustCardVoltage(3)", [](C& c, Buffers&) { return c.AdjustCardVoltage(3); },
       {In("08 F2 50 18 03 00 00 00 00 00 00 01", 16)}, kRaw},
      {"GetCardCurrent(16)", [](C& c, Buffers& b) { return c.GetCardCurrent(I(b), 16); },
       {In("08 F2 50 20 00 00 00 00 00 00 00 01", 16)}, kRaw},
      {"GetMaxCurrent(16)", [](C& c, Buffers& b) { return c.GetMaxCurrent(I(b), 16); },
       {In("08 F2 50 24 00 00 00 00 00 00 00 01", 16)}, kRaw},
      {"ClearCurrentBuffer", [](C& c, Buffers&) { return c.ClearCurrentBuffer(); },
       {In("08 F2 50 24 01 00 00 00 00 00 00 01", 16)}, kNotSent},
      {"GetTesterFwVersion", [](C& c, Buffers& b) { return c.GetTesterFwVersion(I(b)); },
       {In("08 F2 50 30 FF 00 00 00 00 00 00 01", 16)}, kRaw},
      {"GetICFWName", [](C& c, Buffers& b) { return c.GetICFWName(I(b)); },
       {In("08 F2 50 60 01 00 00 00 00 00 00 00", 16)}, kRaw},
      {"SetCardPower(on, 53, 5 V, switch board, controller)",
       [](C& c, Buffers&) { return c.SetCardPower(1, 53, 1, 1, true); },
       {None("08 F2 84 01 35 01 01 00 01")}, kRaw},
      {"SetCardPower(off, 96, 0, 0)", [](C& c, Buffers&) { return c.SetCardPower(0, 96, 0, 0, false); },
       {None("08 F2 84 00 60 00 00 00 01")}, kRaw},
      {"PowerResetCard(32, 0, switch board, controller)",
       [](C& c, Buffers&) { return c.PowerResetCard(32, 0, 1, true); },
       {None("08 F2 85 20 00 00 01 00 01")}, kNotSent},
      {"PowerResetCard(35, 0, 0, no controller)", [](C& c, Buffers&) { return c.PowerResetCard(35, 0, 0, false); },
       {None("08 F2 85 23 00 00 00 00 00")}, kNotSent},
      {"PowerResetTester(0x20)", [](C& c, Buffers&) { return c.PowerResetTester(0x20); },
       {None("08 F2 90 80 00 20")}, kRaw},
      {"PowerResetTester(0x30)", [](C& c, Buffers&) { return c.PowerResetTester(0x30); },
       {None("08 F2 90 80 00 30")}, kRaw},
      {"Power_Ground_Short(16)", [](C& c, Buffers& b) { return c.Power_Ground_Short(I(b), 16); },
       {In("08 F2 99 00 00 00 00 00 00 00 00 01", 16)}, kRaw},
      {"ReadUSBPage(528)", [](C& c, Buffers& b) { return c.ReadUSBPage(I(b), 528); },
       {In("08 F2 A0", 528)}, kRaw},

      // ---- standard ATA through the tunnel ----
      {"Identify", [](C& c, Buffers& b) { return c.Identify(I(b)); },
       {In("08 F2 71 01 EC 00 01 00 00 00 A0 01", 512)},
       Conv(In("A1 08 0E 00 01 00 00 00 A0 EC", 512))},
      {"WriteDataUDMA(4096, 0x1000)", [](C& c, Buffers& b) { return c.WriteDataUDMA(O(b), 4096, 0x1000); },
       {Out("08 F2 71 89 CA 00 08 00 10 00 E0 08", 4096)},
       Conv(Out("A1 16 06 00 08 00 10 00 E0 CA", 4096))},
      {"ReadDataUDMA(65536, 0x0ABCDEF1)", [](C& c, Buffers& b) { return c.ReadDataUDMA(I(b), 65536, 0x0ABCDEF1); },
       {In("08 F2 71 88 C8 00 80 F1 DE BC EA 80", 65536)},
       Conv(In("A1 14 0E 00 80 F1 DE BC EA C8", 65536))},
      {"WriteDataPIO(4096, 0x01020304)", [](C& c, Buffers& b) { return c.WriteDataPIO(O(b), 4096, 0x01020304); },
       {Out("08 F2 71 03 30 00 08 04 03 02 E1 08", 4096)},
       Conv(Out("A1 0A 06 00 08 04 03 02 E1 30", 4096))},
      {"ReadDataPIO(512, 0)", [](C& c, Buffers& b) { return c.ReadDataPIO(I(b), 512, 0); },
       {In("08 F2 71 01 20 00 01 00 00 00 E0 01", 512)},
       Conv(In("A1 08 0E 00 01 00 00 00 E0 20", 512))},
      {"ReadDataUDMA(256 sectors, 0x0FFFFF00)",
       [](C& c, Buffers& b) { return c.ReadDataUDMA(I(b), 256 * 512, 0x0FFFFF00); },
       {In("08 F2 71 88 C8 00 00 00 FF FF EF 00", 131072)},
       Conv(In("A1 14 0E 00 00 00 FF FF EF C8", 131072))},
      {"DMA_Write_DDR(255, 0)", [](C& c, Buffers& b) { return c.DMA_Write_DDR(O(b), 255, 0); },
       {Out("08 F2 71 89 CA 00 FF 00 00 00 E0 FF", 130560)},
       Conv(Out("A1 16 06 00 FF 00 00 00 E0 CA", 130560))},
      {"DMA_Write_DDR(256, 256)", [](C& c, Buffers& b) { return c.DMA_Write_DDR(O(b), 256, 256); },
       {Out("08 F2 71 89 CA 00 00 00 01 00 E0 00", 131072)},
       Conv(Out("A1 16 06 00 00 00 01 00 E0 CA", 131072))},
      {"DMA_Read_DDR(128, 0x80)", [](C& c, Buffers& b) { return c.DMA_Read_DDR(I(b), 128, 0x80); },
       {In("08 F2 71 88 C8 00 80 80 00 00 E0 80", 65536)},
       Conv(In("A1 14 0E 00 80 80 00 00 E0 C8", 65536))},
      {"WriteSectorsDmaProto(2, 0x05123456)",
       [](C& c, Buffers& b) { return c.WriteSectorsDmaProto(O(b), 2, 0x05123456); },
       {Out("08 F2 71 89 30 00 02 56 34 12 A5 02", 1024)},
       Conv(Out("A1 16 06 00 02 56 34 12 A5 30", 1024))},
      {"ReadSectorsDmaProto(1, 7)", [](C& c, Buffers& b) { return c.ReadSectorsDmaProto(I(b), 1, 7); },
       {In("08 F2 71 88 20 00 01 07 00 00 A0 01", 512)},
       Conv(In("A1 14 0E 00 01 07 00 00 A0 20", 512))},
      {"WriteBuffer", [](C& c, Buffers&) { return c.WriteBuffer(); },
       {Out("08 F2 71 03 E8 00 01 00 00 00 A0 01", 512, OutData::Zeros)},
       Conv(Out("A1 0A 06 00 01 00 00 00 A0 E8", 512, OutData::Zeros))},
      {"WriteBufferData", [](C& c, Buffers& b) { return c.WriteBufferData(O(b)); },
       {Out("08 F2 71 03 E8 00 01 00 00 00 A0 01", 512)},
       Conv(Out("A1 0A 06 00 01 00 00 00 A0 E8", 512))},
      {"DownLoadMicroCode(128, 256)", [](C& c, Buffers& b) { return c.DownLoadMicroCode(O(b), 128, 256); },
       {Out("08 F2 71 03 92 03 80 00 00 01 A0 80", 65536)},
       Conv(Out("A1 0A 06 03 80 00 00 01 A0 92", 65536))},
      {"DownLoadMicroCode(0x102, 0x304)", [](C& c, Buffers& b) { return c.DownLoadMicroCode(O(b), 0x102, 0x304); },
       {Out("08 F2 71 03 92 03 02 01 04 03 A0 02", 132096)},
       Conv(Out("A1 0A 06 03 02 01 04 03 A0 92", 132096))},
      {"FLUSH_CACHE", [](C& c, Buffers&) { return c.FLUSH_CACHE(); },
       {None("08 F2 71 00 E7 00 00 00 00 00 A0 00")}, Conv(None("A1 06 00 00 00 00 00 00 A0 E7"))},
      {"SecuritySetPassword", [](C& c, Buffers& b) { return c.SecuritySetPassword(O(b)); },
       {Out("08 F2 71 03 F1 00 01 00 00 00 A0 01", 512)},
       Conv(Out("A1 0A 06 00 01 00 00 00 A0 F1", 512))},
      {"SecurityUnlock", [](C& c, Buffers& b) { return c.SecurityUnlock(O(b)); },
       {Out("08 F2 71 03 F2 00 01 00 00 00 A0 01", 512)},
       Conv(Out("A1 0A 06 00 01 00 00 00 A0 F2", 512))},
      {"SecurityErasePrepare", [](C& c, Buffers&) { return c.SecurityErasePrepare(); },
       {None("08 F2 71 00 F3 00 00 00 00 00 A0 00")}, Conv(None("A1 06 00 00 00 00 00 00 A0 F3"))},
      {"SecurityEraseUnit", [](C& c, Buffers& b) { return c.SecurityEraseUnit(O(b)); },
       {Out("08 F2 71 09 F4 00 01 00 10 00 A0 01", 512)},
       Conv(Out("A1 0A 06 00 01 00 10 00 A0 F4", 512))},
      {"SecurityFreezeLock", [](C& c, Buffers&) { return c.SecurityFreezeLock(); },
       {None("08 F2 71 00 F5 00 00 00 00 00 A0 00")}, Conv(None("A1 06 00 00 00 00 00 00 A0 F5"))},
      {"SecurityDisablePassword", [](C& c, Buffers& b) { return c.SecurityDisablePassword(O(b)); },
       {Out("08 F2 71 03 F6 00 01 00 00 00 A0 01", 512)},
       Conv(Out("A1 0A 06 00 01 00 00 00 A0 F6", 512))},
      {"SMART_READ_DATA", [](C& c, Buffers& b) { return c.SMART_READ_DATA(I(b)); },
       {In("08 F2 71 01 B0 D0 01 00 4F C2 A0 01", 512)},
       Conv(In("A1 08 0E D0 01 00 4F C2 A0 B0", 512))},
      {"SMART_Return_Status", [](C& c, Buffers&) { return c.SMART_Return_Status(); },
       {None("08 F2 71 00 B0 DA 00 00 4F C2 A0 00")}, Conv(None("A1 06 00 DA 00 00 4F C2 A0 B0"))},
      {"DCO_Identify", [](C& c, Buffers& b) { return c.DCO_Identify(I(b)); },
       {In("08 F2 71 01 B1 C2 01 00 00 00 A0 01", 512)},
       Conv(In("A1 08 0E C2 01 00 00 00 A0 B1", 512))},
      {"DCO_Set", [](C& c, Buffers& b) { return c.DCO_Set(O(b)); },
       {Out("08 F2 71 03 B1 C3 01 00 00 00 A0 01", 512)},
       Conv(Out("A1 0A 06 C3 01 00 00 00 A0 B1", 512))},
      {"StandBy_Imd", [](C& c, Buffers&) { return c.StandBy_Imd(); },
       {None("08 F2 71 00 E0 00 00 00 00 00 A0 00")}, Conv(None("A1 06 00 00 00 00 00 00 A0 E0"))},
      {"ReadNativeMaxAddress", [](C& c, Buffers&) { return c.ReadNativeMaxAddress(); },
       {None("08 F2 71 00 F8 00 00 00 00 00 A0 00")}, kRaw},
      {"SetMaxAddress(0x0FFFFFFF, kept)", [](C& c, Buffers&) { return c.SetMaxAddress(0x0FFFFFFF, false); },
       {None("08 F2 71 00 F9 00 01 FF FF FF EF 00")}, kRaw},
      {"SetMaxAddress(0x01234567, volatile)", [](C& c, Buffers&) { return c.SetMaxAddress(0x01234567, true); },
       {None("08 F2 71 00 F9 00 00 67 45 23 E1 00")}, kRaw},

      // ---- SCSI and ATA PASS-THROUGH(16) ----
      {"TestUnitReady", [](C& c, Buffers&) { return c.TestUnitReady(); }, {None("00")}, kRaw},
      {"Inquiry", [](C& c, Buffers& b) { return c.Inquiry(I(b)); }, {In("12 00 00 00 32", 50)}, kRaw},
      {"DeviceResetPT16", [](C& c, Buffers&) { return c.DeviceResetPT16(); },
       {None("85 12 00 00 00 00 00 00 00 00 00 00 00 00 08 00"), Out("85 1E", 50, OutData::Zeros)},
       kRaw},
  };
  return rows;
}

std::vector<uint8_t> ExpectedOutData(const Send& s, const Buffers& buffers) {
  switch (s.out) {
    case OutData::Caller:
      return {buffers.out.begin(), buffers.out.begin() + s.length};
    case OutData::Zeros:
      return std::vector<uint8_t>(s.length, 0);
    case OutData::Write00Pattern: {
      std::vector<uint8_t> bytes(s.length, 0);
      const uint8_t head[] = {0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
      for (size_t i = 0; i < sizeof head && i < bytes.size(); ++i) bytes[i] = head[i];
      return bytes;
    }
  }
  return {};
}

const std::vector<Send>* SendsFor(const Row& row, bool u2a) {
  if (!u2a || row.u2a.kind == U2A::SameAsTester) return &row.tester;
  if (row.u2a.kind == U2A::NotSent) return nullptr;
  return &row.u2a.sends;
}

// Scripts the row's sends; every send answers `status` (tried `tries` times).
void Script(plat::MockTransport& mock, const std::vector<Send>& sends, const Buffers& buffers,
            uint8_t status, int tries) {
  for (const Send& s : sends) {
    plat::MockTransport::Expectation& e = mock.Expect(s.cdb).Timeout(s.timeout);
    switch (s.direction) {
      case DataDirection::In:
        e.In(s.length);
        break;
      case DataDirection::Out:
        e.Out(ExpectedOutData(s, buffers));
        break;
      case DataDirection::None:
        e.NoData();
        break;
    }
    if (status != 0) e.Status(status).Times(tries);
  }
}

class BuilderGoldenTest : public ::testing::TestWithParam<bool> {
 protected:
  buildertest::ScopedAccessKeySetting key_;  // the built-in pattern
  testsupport::ScopedVirtualClock clock_;
};

TEST_P(BuilderGoldenTest, EveryBuilderSendsItsGoldenBlock) {
  const bool u2a = GetParam();
  Buffers buffers;
  for (const Row& row : GoldenRows()) {
    SCOPED_TRACE(row.name);
    buildertest::ScopedMode mode(u2a);
    testsupport::ScopedMockTransport mock;
    const std::vector<Send>* sends = SendsFor(row, u2a);
    if (sends) Script(*mock, *sends, buffers, 0, 1);

    CDriveCommand command(kDrive, mode.Mode());
    EXPECT_TRUE(row.call(command, buffers));
    EXPECT_TRUE(mock->Verify());

    if (sends) {
      uint8_t last[16];
      uint32_t error = 0;
      command.GetLastCommand(last, error);
      std::vector<uint8_t> expected = plat::HexBytes(sends->back().cdb);
      expected.resize(16, 0);
      EXPECT_EQ(plat::HexText(last, 16), plat::HexText(expected)) << "last command";
    } else {
      EXPECT_TRUE(mock->OpenAttempts().empty()) << "a command reported as done without sending opened the device";
    }
  }
}

TEST_P(BuilderGoldenTest, EveryBuilderReportsARefusedCommandAsFailure) {
  const bool u2a = GetParam();
  Buffers buffers;
  for (const Row& row : GoldenRows()) {
    const std::vector<Send>* sends = SendsFor(row, u2a);
    if (!sends) continue;  // not sent in this mode: nothing can fail
    SCOPED_TRACE(row.name);
    buildertest::ScopedMode mode(u2a);
    testsupport::ScopedMockTransport mock;
    Script(*mock, *sends, buffers, 2 /*CHECK CONDITION*/, row.triesOnFailure);

    CDriveCommand command(kDrive, mode.Mode());
    EXPECT_FALSE(row.call(command, buffers));
    EXPECT_TRUE(mock->Verify());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, BuilderGoldenTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("U2A") : std::string("Tester");
                         });

}  // namespace

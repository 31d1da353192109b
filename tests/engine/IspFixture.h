// Engine tests of the firmware download steps on a simulated line: generated
// image files named in param.ini, hand-edited images (a section table or a normal
// code size the generator would not write), and the vendor commands a slot's log
// shows.
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "device/ByteOrder.h"
#include "engine/SimStepFixture.h"
#include "engine/formats/FirmwareImage.h"
#include "sim/CommandInfo.h"
#include "sim/FaultRules.h"
#include "sim/FirmwareImageBuilder.h"

namespace enginetest {

// A vendor command of the log: sub-operation and the count and address bytes.
struct VendorEntry {
  uint8_t command = 0;  // 0x21 or 0x31
  uint8_t subOp = 0;
  uint8_t count = 0;
  uint8_t b8 = 0;
  uint8_t b9 = 0;
  bool ok = true;
};

class IspFixture : public SimStepFixture {
 protected:
  // Writes the image file (scrambled, with its file checksum) and names it under
  // [Device Info] `key`.
  void UseImageFile(const std::vector<uint8_t>& descrambled, const std::string& name = "MP.bin",
                    const char* key = "ISP_MPBINCode") {
    std::vector<uint8_t> file = descrambled;
    sim::StampFileChecksum(file);
    sim::ScrambleImageFile(file);
    WriteFile("fw/" + name, std::string(file.begin(), file.end()));
    SetParam("Device Info", key, ".\\fw\\" + name);
  }
  void UseImage(const sim::FirmwareImageSpec& spec, const char* key = "ISP_MPBINCode") {
    UseImageFile(sim::BuildImage(spec), spec.rdt ? "RDT.bin" : "MP.bin", key);
  }
  // Recomputes the two code sums of the header after an edit.
  static void Resum(std::vector<uint8_t>& image) {
    const uint32_t pram = byteorder::GetBe32(&image[7]);
    const uint32_t normal = byteorder::GetBe32(&image[14]);
    byteorder::PutBe16(&image[11], fwimage::ByteSum16(&image[512], pram));
    if (512 + static_cast<uint64_t>(pram) + normal <= image.size())
      byteorder::PutBe16(&image[18], fwimage::ByteSum16(&image[512 + pram], normal));
  }

  // Adds a fault rule to slot s while the line runs.
  static void AddFault(simtest::SimTestLine& line, int s, const std::string& text) {
    sim::FaultRule rule;
    std::string error;
    ASSERT_TRUE(sim::ParseFaultRule(text, rule, error)) << text << ": " << error;
    std::lock_guard<std::mutex> lock(line.slot(s).RulesMutex());
    line.slot(s).Faults().Add(rule);
  }

  // The vendor commands the slot received (the key is not one).
  static std::vector<VendorEntry> VendorLog(simtest::SimTestLine& line, int s) {
    std::vector<VendorEntry> out;
    for (const sim::LoggedCommand& c : line.slot(s).Log().Entries()) {
      const sim::CommandInfo info = sim::ClassifyCdb(c.cdb.data());
      if (info.subOp < 0 || sim::IsAccessKeyCdb(c.cdb.data(), kDefaultAccessKey)) continue;
      VendorEntry v{static_cast<uint8_t>(info.ataCommand), static_cast<uint8_t>(info.subOp), 0, 0, 0, c.Ok()};
      // Tunnel block: [6] count, [8] [9] LBA mid and high (bridge blocks: sub-operation only).
      if (info.family == sim::CommandFamily::Tunnel) {
        v.count = c.cdb[6];
        v.b8 = c.cdb[8];
        v.b9 = c.cdb[9];
      }
      out.push_back(v);
    }
    return out;
  }
};

}  // namespace enginetest

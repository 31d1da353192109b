// The text a slot shows after its identify: capacity line forms and the identity
// lines by slot count and running firmware.
#include "ui/mainpage/SlotIdentify.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace mainpage;

namespace {

// An identity page: `text` at byte `offset` in ATA string order, blank-padded to `size`.
struct Page {
  std::array<uint8_t, 512> bytes{};
  Page& Put(int offset, std::string text, size_t size) {
    text.resize(size, ' ');
    for (size_t i = 0; i < size; ++i) bytes[(static_cast<size_t>(offset) + i) ^ 1] = static_cast<uint8_t>(text[i]);
    return *this;
  }
  Page& Zero(int offset, size_t size) {
    for (size_t i = 0; i < size; ++i) bytes[static_cast<size_t>(offset) + i] = 0;
    return *this;
  }
};

Page Drive(const std::string& model, const std::string& version = "SBFM1.03") {
  Page page;
  page.Put(20, "QX2026120000000042AB", 20).Put(46, version, 8).Put(54, model, 40);
  return page;
}

TEST(SlotIdentifyText, CapacityLineForms) {
  const RunningCode boot{true, false, false};
  const RunningCode firmware{false, true, false};
  const RunningCode burnIn{false, true, true};
  const struct {
    int64_t sizeMb;
    int slots;
    RunningCode code;
    bool pending;
    const char* line;
  } cases[] = {
      {2'000'000, 8, boot, true, "2000000 MB"},  // boot code: MB even above 1024
      {244'198, 24, firmware, true, "238(256) GB"},
      {244'198, 16, firmware, true, "244198 MB*238(256) GB"},
      {244'198, 8, firmware, true, "244198 MB*238(256) GB"},
      {1024, 8, firmware, true, "1024(256) MB"},
      {244'198, 8, firmware, false, "238 GB"},  // an arrival: no chosen capacity
      {244'198, 24, burnIn, true, "238 GB"},
      {1024, 24, burnIn, true, "1024 MB"},
      {0, 8, firmware, false, "0 MB"},  // a size that could not be read
  };
  for (const auto& c : cases) EXPECT_EQ(CapacityLine(c.sizeMb, c.slots, c.code, c.pending, 256), c.line) << c.line;
}

TEST(SlotIdentifyText, IdentityLinesBySlotCountAndFirmware) {
  const std::string model40 = "QX7310 SSD 256G MODEL NAME OF FORTY CHAR";
  const struct {
    Page page;
    int slots;
    const char* text;
  } cases[] = {
      {Drive(model40), 8, "K*QX7310 SSD* 256G MODE*L NAME OF *FORTY CHAR*QX20261200*00000042AB*SBFM1.03"},
      {Drive(model40), 16, "K*QX7310 SSD* 256G MODE*QX20261200*00000042AB*"},
      {Drive(model40), 24, "K*QX7310 SSD* 256G MODE*QX20261200*00000042AB*"},
      {Drive(model40, "SBRM03.0"), 8, "K*QX7310 SSD* 256G MODE*L NAME OF *FORTY CHAR*QX20261200*00000042AB*"},
      // Burn-in firmware: no capacity line and no version.
      {Drive(model40, "RDTS1.03"), 8, "QX7310 SSD* 256G MODE*L NAME OF *FORTY CHAR*QX20261200*00000042AB*"},
      {Drive(model40, "RDTS1.03"), 24, "QX7310 SSD* 256G MODE*QX20261200*00000042AB*"},
      // A short model leaves blank lines that end in "*": the serial follows at once.
      {Drive("QX SSD"), 8, "K*QX SSD    *          *          *QX20261200*00000042AB*SBFM1.03"},
      {Drive("QX SSD", "RDTS1.03"), 8, "QX SSD    *          *          *QX20261200*00000042AB*"},
      {Drive("").Zero(54, 40), 16, "K"},  // no model at all: the capacity alone
  };
  for (const auto& c : cases) EXPECT_EQ(IdentityText(c.page.bytes.data(), c.slots, "K"), c.text) << c.text;
}

TEST(SlotIdentifyText, PortZeroIsAnErrorWithoutAnEngine) { EXPECT_EQ(IdentifySlot(IdentifyRequest{}), "Error"); }

}  // namespace

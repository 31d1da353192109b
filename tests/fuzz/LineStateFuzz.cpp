// Any bytes as the saved line a two-slot line finds in its tool folder. An input
// whose first byte is odd is the whole file; otherwise the rest is the payload,
// with a head of the right length and check value put in front, so that changes
// reach the fields past the check. The reader either refuses the file with a
// reason and leaves the line as it was built, or puts drives on the line that
// are saved and loaded again to the same bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "sim/FirmwareImageBuilder.h"
#include "sim/LineState.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"

namespace {

// Two small drives of different flash, one slot empty, so that the saved form
// holds each kind of slot field.
constexpr const char* kScenario =
    "[line]\nname = fuzz\nslots = 2\nmode = tester\n"
    "[defaults]\nstate = boot\nce_count = 1\nchannels = 1\nplanes = 1\nblocks_per_die = 64\n"
    "pages_per_block = 4\npage_kb = 2\ncapacity_gb = 1\n"
    "[slot 2]\nce_count = 2\n";

std::shared_ptr<sim::SimLine> NewLine() {
  sim::Scenario scenario;
  std::string error;
  if (!sim::ParseScenario(kScenario, scenario, error)) fuzzsupport::Broken("the scenario", error);
  return sim::SimLine::Create(std::move(scenario), false);
}

std::vector<uint8_t> WithHead(const uint8_t* payload, size_t size) {
  std::vector<uint8_t> file(sim::kLineStateMagic, sim::kLineStateMagic + sizeof sim::kLineStateMagic);
  const uint32_t words[3] = {sim::kLineStateVersion, static_cast<uint32_t>(size), sim::ImageCrc32(payload, size)};
  for (const uint32_t word : words)
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(word >> (8 * i)));
  file.insert(file.end(), payload, payload + size);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::CurrentInput().assign(reinterpret_cast<const char*>(data), size);
  const std::vector<uint8_t> file = size > 0 && (data[0] & 1) != 0 ? std::vector<uint8_t>(data + 1, data + size)
                                                                   : WithHead(data + (size > 0), size - (size > 0));

  const std::shared_ptr<sim::SimLine> line = NewLine();
  const std::vector<uint8_t> built = sim::SaveLineState(*line);
  std::string error;
  if (!sim::RestoreLineState(*line, file, error)) {
    if (error.empty()) fuzzsupport::Broken("refused without a reason");
    if (sim::SaveLineState(*line) != built) fuzzsupport::Broken("a refused file changed the line", error);
    return 0;
  }
  // Loaded: the drives as they now stand go through a save and a load unchanged.
  const std::vector<uint8_t> saved = sim::SaveLineState(*line);
  const std::shared_ptr<sim::SimLine> again = NewLine();
  if (!sim::RestoreLineState(*again, saved, error)) fuzzsupport::Broken("its own save was refused", error);
  if (sim::SaveLineState(*again) != saved) fuzzsupport::Broken("a save loaded again saves otherwise");
  return 0;
}

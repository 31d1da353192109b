// How a run worker of the serial-scan run mode asks the operator to scan a
// drive's serial number. The window layer installs the scan dialog as the
// prompt; without one every scan counts as cancelled. Ask is called on the
// worker's pool thread while it holds the serial-scan lock, so at most one prompt
// is open at a time.
#pragma once

#include <memory>
#include <string>

struct SerialScanAnswer {
  bool confirmed = false;
  std::string serial;
  std::string secondCode;
};

class ISerialScanPrompt {
 public:
  virtual ~ISerialScanPrompt() = default;
  virtual SerialScanAnswer Ask(int slotNo) = 0;
};

// nullptr removes the prompt.
void SetSerialScanPrompt(std::shared_ptr<ISerialScanPrompt> prompt);
std::shared_ptr<ISerialScanPrompt> GetSerialScanPrompt();

// What a Start prepares before the first pass of a run, one piece for the main
// page and the line runner alike, so that a run without the window makes every
// check the window makes: the parameter file's presence, the recipe files
// (RecipeFiles.h), the controller, the bar-code serial numbers of the mapped
// ports, the serial-number settings (start serial copied to Last SN, a failed
// write refused), the run's temporary folder emptied, the loop
// settings, and the operator's Flash ID mask that the flash checks compare under.
// A refusal comes back as the message the window shows in its message box.
#pragma once

#include <string>
#include <vector>

namespace runstart {

inline constexpr const char* kParamMissingMessage = "Don't found param.ini file !!!";
inline constexpr const char* kControllerModel = "QX7310";
inline constexpr const char* kBarCodeBoxText = "Using Barcode!";
inline constexpr int kBarCodePorts = 24;

// True when `controllerType` (trimmed) begins with the controller model, case
// ignored ("qx7310-B" passes, "QX731" does not).
bool ControllerTypeAccepted(const std::string& controllerType);
// "[Device Info]\r\nControllerType=<trimmed>\r\non param.ini file NOT correctly !!!"
std::string ControllerTypeMessage(const std::string& controllerType);

// The serial-number settings file: "%c:\SATA_Setting.ini" of the tool folder's
// drive when UseLocalSN of the tool settings is 0, else the tool settings file.
// `snFile` receives the shared file's path when it is chosen.
std::string SerialSettingsFile(std::string& snFile);
int ReadUseBarCode(const std::string& settingsFile);  // [Options] UseBarCode, default 0

// Stations whose drives take a bar-code serial number: MP, ReMP, EraseMP, RDT, ReRDT.
bool StationTakesBarCode(int station);
// The ports of `mappedPorts` (1..24; others are ignored) whose "Port_No<n>" of
// [General Info] in the settings file is empty, in port order.
std::vector<int> PortsWithoutSerial(const std::string& settingsFile, const std::vector<int>& mappedPorts);
// "Serial Numbers Empty \r\n Port:" followed by each port and a blank.
std::string MissingSerialMessage(const std::vector<int>& ports);

// The run's loop settings of [RD Debug] in the parameter file.
int ReadTestLoop();       // TestLoop, default 1
bool ReadTestInFinity();  // TestInFinity is 1

// SerialNum of the settings file's [General Info] (trimmed; default twenty digits
// ending in 1) under its mask, as the SN box shows it and the drives take it: the
// mask's characters before its first '#' in place of the serial's first ones
// ("00000000000000000001" under "QXSIM###############" is "QXSIM000000000000001").
std::string StartSerialUnderMask(const std::string& settingsFile);
// Copies StartSerialUnderMask to Last SN of [Global_Setting] in `snFile`. A write that
// fails returns its message ("Write SN file-<host path> Failed, ErrorCode : <errno>
// (<text>)"); empty when written, or when there is no shared file (`snFile` empty).
std::string CopyStartSerialToLastSN(const std::string& settingsFile, const std::string& snFile);
// The serial-number box's text after a run: "Using Barcode!" in bar-code mode, else
// Last SN of [Global_Setting] in `snFile` (trimmed, at most 250 characters).
std::string SerialBoxTextAfterRun(std::string& snFile);

// FlhIDMask of [Options] in the parameter file (trimmed, at most 255 characters;
// default the catalogue row's): the mask the page shows and the run compares
// flash IDs under.
std::string ReadFlashIdMask();

// Empties the run's temporary folder (the slots' block-info files); a file that
// cannot be deleted is blanked instead.
void PrepareTemporaryFolder();

struct RunStart {
  int station = 0;       // GetTestStation()
  int passCount = 1;     // TestLoop; 1 when endless
  bool endless = false;  // TestInFinity
};

// The checks of a Start that can refuse it, in its order (parameter file, recipe
// files, station, recipe keys, set size, controller, bar-code serials: each mapped
// port's present, fitting and held by no other mapped port, BarCodeSerialCheck.h),
// writing nothing:
// PrepareRunStart makes them first. The line runner makes them on the settings
// its layout would lay, before it writes anything into the tool folder.
bool CheckRunStart(const std::vector<int>& mappedPorts, std::string& snFile, RunStart& start, std::string& refusal);

// The preparation of a Start, in its order: the parameter file must exist, the
// test station is read, the controller must be accepted, and at a bar-code
// station every mapped port (`mappedPorts`) must have its serial number; then the
// loop settings are read, the start serial is copied to Last SN, the temporary
// folder is emptied and the Flash ID mask is set for the run's flash checks.
// `snFile` is the caller's shared serial-number file path (set when the shared
// file is chosen). False with the refusal's message: nothing after the refusing
// check has been done.
bool PrepareRunStart(const std::vector<int>& mappedPorts, std::string& snFile, RunStart& start, std::string& refusal);

}  // namespace runstart

// What Start checks and reads before a run begins, without the window: the
// parameter file's presence and controller, the serial-number settings file and
// its bar-code entries, the loop settings and the serial-number box's text after
// a run. The refusals show their message through the platform message sink.
#pragma once

#include <string>
#include <vector>

#include "ui/mainpage/SlotTables.h"

namespace mainpage {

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
// Ports 1..24 mapped in `slotPort` whose "Port_No<n>" of [General Info] in the
// settings file is empty, in port order.
std::vector<int> PortsWithoutSerial(const std::string& settingsFile, const SlotPortTable::Values& slotPort);
// "Serial Numbers Empty \r\n Port:" followed by each port and a blank.
std::string MissingSerialMessage(const std::vector<int>& ports);

// The checks of a Start after the parameter file's presence, in their order: the
// controller, then the bar-code serial numbers of the mapped ports (g_SlotPort);
// shows the first refusal's message and returns false. `station` is the test
// station, `snFile` the page's shared serial-number file path (set when the shared
// file is chosen).
bool ControllerAndBarCodeChecksPass(int station, std::string& snFile);

// The run's loop settings of [RD Debug] in the parameter file.
int ReadTestLoop();       // TestLoop, default 1
bool ReadTestInFinity();  // TestInFinity is 1

// Copies SerialNum of the settings file's [General Info] (trimmed; default twenty
// digits ending in 1) to Last SN of [Global_Setting] in `snFile`.
void CopyStartSerialToLastSN(const std::string& settingsFile, const std::string& snFile);
// The serial-number box's text after a run: "Using Barcode!" in bar-code mode, else
// Last SN of [Global_Setting] in `snFile` (trimmed, at most 250 characters).
std::string SerialBoxTextAfterRun(std::string& snFile);

}  // namespace mainpage

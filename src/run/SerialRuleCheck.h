// What Start asks of the serial-number rule and of the tool folder's files before
// anything is written or a number drawn, for the window and the line runner alike:
// a station that draws numbers from the rule (no bar-code serials, one number a
// drive) must be able to give its first number, which must be a number, lie within
// the rule's end and be none the folder's serial records already hold; a rule file
// that lost its counter or prefix while the folder holds records would start over.
// The work order must name one folder in the tool folder, and the files a run
// writes in place must be plain files (never links, FIFOs, folders or devices).
#pragma once

#include <string>
#include <vector>

namespace runstart {

// The serial records of the tool folder (the current folder): "SATA_RecordSN.ini"
// of each station folder below its log roots (<log root>\<station>\), and below the
// configured log folder ([Log Path] SetLogFolderPath of the parameter file) when
// there is one; host paths, each a plain file or not (the caller checks).
std::vector<std::string> FolderSerialRecords();
// The same below `hostFolder` alone.
std::vector<std::string> SerialRecordsBelow(const std::string& hostFolder);

// The refusal of a Start of `station` that would draw from the rule in `ruleFile`
// a number that is none, past the rule's end or held by a serial record
// (serial::DrawRefusal), or from a rule without its counter (SerialNum) or prefix
// (SerialNumMask) while the folder holds records; empty when the station draws
// nothing (bar-code serials, one number for every drive, a station that takes
// none) or the number may go out.
std::string SerialRuleRefusal(int station, const std::string& ruleFile);

// The refusal of a work order ([General Info] WorkingNo of the parameter file)
// that would name a folder outside the tool folder (NameLeavesFolder); empty when
// it names one folder.
std::string WorkOrderNameRefusal();

// The refusal naming the first of `files` (system path texts) that stands as
// something other than a plain file (platform FolderFileRefusal); empty when each
// is a plain file or missing.
std::string FolderFilesRefusal(const std::vector<std::string>& files);

}  // namespace runstart

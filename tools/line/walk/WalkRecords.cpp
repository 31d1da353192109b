/*
 * Turns the log files of a station's pass into records per slot. TakeSnapshot reads the log
 * folders into a map from path to text, once before and once after the pass; ReadPass takes the
 * verdicts from the runner's JSON and the rest from what differs between the two maps in the
 * station's folder. The INI-form files are compared entry by entry, so lines of earlier passes in
 * the same file are not counted again. Both snapshots must come from the same tool folder, since
 * files are matched by relative path.
 */
#include "line/walk/WalkRecords.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/IniDocument.h"

namespace walk {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk; Lines drops the carriage returns later. A file
// that cannot be opened reads as empty text.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }
std::string ParentName(const std::string& path) { return fs::path(path).parent_path().filename().string(); }

// The entries of an INI-form file: "section\nline" for every line below a section.
std::set<std::string> Entries(const std::string& text) {
  // Being a set, this holds a line repeated within one section once. A line above the first
  // section gets an empty section name.
  std::set<std::string> entries;
  std::string section;
  for (const std::string& line : Lines(text)) {
    if (line.empty()) continue;
    // Sections and keys by the settings files' own line rules.
    if (const std::optional<std::string_view> name = plat::ini::SectionHeaderName(line)) {
      section = std::string(*name);
      continue;
    }
    // A line cannot contain a newline, so the first one in an entry is where readers cut section
    // from line.
    entries.insert(section + "\n" + line);
  }
  return entries;
}

// A key whose value changed counts as new, a removed line is not seen, and the result is in sorted
// order, not file order. A line written again word for word does not show up.
std::set<std::string> NewEntries(const std::string& before, const std::string& after) {
  const std::set<std::string> old = Entries(before);
  std::set<std::string> added;
  for (const std::string& e : Entries(after))
    if (!old.count(e)) added.insert(e);
  return added;
}

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, sep);) fields.push_back(field);
  // getline yields no field after a final separator, so it is added here: "a,b," gives three
  // fields, the last one empty.
  if (!line.empty() && line.back() == sep) fields.emplace_back();
  return fields;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char c = text[++i];
      if (c == 'u' && i + 4 < text.size()) {
        out += '?';
        i += 4;
      } else {
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
      }
    } else {
      out += text[i];
    }
  }
  return out;
}

const std::string kTemplateValue(20, 'x');

// Whether `path` (relative to the tool folder) lies in the station log folder
// `folder` of the log root ("WO0001_PC/MP/...").
bool InFolder(const std::string& path, const std::string& folder) {
  // Compares the second path component as a whole, so "WO0001_PC/FQC/a.txt" is in FQC but not in
  // QC.
  const fs::path p(path);
  auto part = p.begin();
  if (part == p.end()) return false;
  ++part;
  return part != p.end() && part->string() == folder;
}

}  // namespace

// A tool folder that cannot be opened gives an empty snapshot.
Snapshot TakeSnapshot(const std::string& toolFolder) {
  Snapshot snapshot;
  std::error_code ec;
  for (const auto& top : fs::directory_iterator(toolFolder, ec)) {
    if (!top.is_directory() || top.path().filename().string().rfind("WO", 0) != 0) continue;
    // An error while stepping ends the walk of this folder instead of throwing.
    for (auto it = fs::recursive_directory_iterator(top.path(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      snapshot[fs::relative(it->path(), toolFolder).string()] = ReadAll(it->path());
    }
  }
  return snapshot;
}

// Gives an empty string past the end, so callers can ask a short line for any field.
std::string ResultField(const std::vector<std::string>& fields, size_t index) {
  return index < fields.size() ? fields[index] : std::string();
}

PassRecords ReadPass(const Snapshot& before, const Snapshot& after, const std::string& json,
                     const std::string& stationFolder) {
  PassRecords pass;
  // The fields must come in this order and spacing; other JSON lines are passed over. The message
  // groups accept backslash pairs, so an escaped quote does not end the text early.
  static const std::regex kSlot(
      R"re(\{"slot": (\d+), "verdict": "([a-z]+)", "code": "([^"]*)", "message": "((?:[^"\\]|\\.)*)", "statusText": "((?:[^"\\]|\\.)*)")re");
  for (const std::string& line : Lines(json)) {
    std::smatch m;
    if (!std::regex_search(line, m, kSlot)) continue;
    SlotRecords& s = pass.slots[std::stoi(m[1])];
    s.inJson = true;
    s.verdict = m[2];
    s.code = m[3];
    s.message = Unescape(m[4]);
    s.statusText = Unescape(m[5]);
  }
  // The slot is the number after the last comma in the brackets: "[abc,2]=x,y" gives slot 2 with
  // fields x and y.
  static const std::regex kResultKey(R"re(^\[[^\]]*,(\d+)\]=(.*)$)re");
  static const std::regex kSlotSection(R"re(^(Tester|Port)-(\d+) (PASS|Error)$)re");
  static const std::regex kErrorKey(R"re(SlotNo:(\d+)\s+SN:([^=]*)=)re");
  // A slot's later copies of one name take "(2)", "(3)", ... before ".txt".
  static const std::regex kFailCopy(R"re(^(.*)\(fail\)_(\d+)(?:\(\d+\))?\.txt$)re");
  static const std::regex kReport(R"re(_(\d+)_Report\.txt$)re");
  for (const auto& [path, text] : after) {
    const auto was = before.find(path);
    const std::string old = was == before.end() ? std::string() : was->second;
    if (!InFolder(path, stationFolder)) continue;
    const std::string name = FileName(path);
    // Set before unchanged files are skipped, so a serial record that the pass failed to write to
    // still counts as kept and Check can report the lacking entry.
    if (name == "SATA_RecordSN.ini") pass.serialRecordKept = true;
    // A report left by an earlier pass must not count as written by this one. A new file goes on
    // even when it is empty.
    if (was != before.end() && old == text) continue;
    std::smatch m;
    if (name.rfind("WO_", 0) == 0) {
      for (const std::string& entry : NewEntries(old, text)) {
        if (entry.rfind("Results List\n", 0) != 0) continue;
        const std::string line = entry.substr(entry.find('\n') + 1);
        if (!std::regex_match(line, m, kResultKey)) continue;
        pass.slots[std::stoi(m[1])].results.push_back(Split(m[2], ','));
      }
    } else if (name == "SATA_RecordSN.ini") {
      for (const std::string& entry : NewEntries(old, text)) {
        const std::string section = entry.substr(0, entry.find('\n'));
        std::smatch s;
        if (!std::regex_match(section, s, kSlotSection)) continue;
        const std::string line = entry.substr(entry.find('\n') + 1);
        std::string_view key, raw;
        if (!plat::ini::SplitKeyLine(line, key, raw)) continue;
        const std::string value(raw);
        if (value == kTemplateValue) continue;
        // The section alone decides slot and list: "Port-2 Error" adds the value to slot 2's
        // errorEntries.
        SlotRecords& slot = pass.slots[std::stoi(s[2])];
        (s[3] == "PASS" ? slot.passEntries : slot.errorEntries).push_back(value);
      }
    } else if (name.rfind("Error_", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".log") {
      for (const std::string& entry : NewEntries(old, text)) {
        if (entry.rfind("Error List\n", 0) != 0) continue;
        if (!std::regex_search(entry, m, kErrorKey)) continue;
        // The group runs up to the '=' and so takes in padding. Left on, the trailing spaces would
        // make Check see two serials for one drive.
        std::string serial = m[2];
        while (!serial.empty() && serial.back() == ' ') serial.pop_back();
        pass.slots[std::stoi(m[1])].errorLog.push_back(serial);
      }
    } else if (ParentName(path) == "Fail_Log" && std::regex_match(name, m, kFailCopy)) {
      // The serial is the part of the name before "(fail)": "ABC(fail)_2(3).txt" is a copy for
      // slot 2 with serial ABC.
      pass.slots[std::stoi(m[2])].failCopies.push_back(m[1]);
    } else if (ParentName(path) == "D_Reports" && std::regex_search(name, m, kReport)) {
      SlotRecords& slot = pass.slots[std::stoi(m[1])];
      slot.reportWritten = true;
      // Looks at the whole report, not just its new lines, and passes over lines that are empty or
      // only spaces.
      std::string last;
      for (const std::string& line : Lines(text))
        if (line.find_first_not_of(' ') != std::string::npos) last = line;
      slot.reportLastLine = last;
    }
  }
  return pass;
}

}  // namespace walk

/*
 * Turns slot states and run summaries into text on a FILE the caller supplies. Status texts for
 * people go through OneLine, which flattens them and converts them to UTF-8, while the JSON
 * writers pass the raw bytes to JsonString, which leaves only ASCII in the output. The progress
 * printer is the one part that keeps state between calls: it remembers the last line of each slot
 * so that only changes are printed. The table and JSON functions read nothing but the summary they
 * are given.
 */
#include "line/LineOutput.h"

#include <algorithm>
#include <string_view>

#include "platform/BoxText.h"

namespace line {
namespace {

// The status box shows '*' between its lines; one line of text reads better with
// " | " between them. The box's bytes are shown as the characters they mean, as the
// window shows them (plat::BoxTextToUtf8).
std::string OneLine(const std::string& boxText) {
  std::string out;
  for (const char c : boxText) {
    // The text "A*B" becomes "A | B"; a carriage return and line feed pair becomes two spaces,
    // since each byte is replaced by itself.
    if (c == '*') out += " | ";
    else if (c == '\r' || c == '\n') out += ' ';
    else out += c;
  }
  // The conversion comes last because the loop above works on the box's single bytes.
  return plat::BoxTextToUtf8(out);
}

// What the table shows as the message: the record's failure message, or its pass
// text.
std::string MessageOf(const CStationPass::Outcome& slot) {
  // Every verdict but "pass" takes the failure message, "idle" included.
  if (slot.verdict == "pass") return OneLine(slot.text);
  return OneLine(slot.message);
}

}  // namespace

// Compares whole formatted lines, so a change that formats to the same line prints nothing. Lines
// are remembered by position in `live`, not by slot number, so the caller must keep the slots in
// the same order from call to call.
void ProgressPrinter::Print(const std::vector<CStationPass::LiveSlot>& live) {
  // The memory only grows. A new entry is empty and so differs from any formatted line, which
  // makes each slot print on its first call.
  if (last_.size() < live.size()) last_.resize(live.size());
  for (size_t i = 0; i < live.size(); ++i) {
    const auto& slot = live[i];
    char head[48];
    // The clamp keeps the percentage within three digits: a progress of 130 shows as 100%, and -5
    // as 0%.
    std::snprintf(head, sizeof head, "slot %02d %3d%%  ", slot.slotNo, std::clamp(slot.progress, 0, 100));
    const std::string lineText = head + OneLine(slot.text);
    if (lineText == last_[i]) continue;
    last_[i] = lineText;
    std::fprintf(out_, "%s\n", lineText.c_str());
  }
  // Flushed on every call, so that progress appears at once when the output is a pipe or a file
  // and not a terminal.
  std::fflush(out_);
}

void PrintTable(std::FILE* out, const RunSummary& summary) {
  std::fprintf(out, "\n%s on %s (%s mode), %zu slots, %.1f s\n\n", summary.station.c_str(), summary.scenario.c_str(),
               summary.mode.c_str(), summary.slots.size(), summary.seconds);
  std::fprintf(out, "%-4s  %-7s  %-6s  %8s  %s\n", "slot", "verdict", "code", "time (s)", "message");
  for (const auto& slot : summary.slots) {
    std::fprintf(out, "%4d  %-7s  %-6s  %8.1f  %s\n", slot.slotNo, slot.verdict.c_str(), slot.code.c_str(),
                 slot.seconds, MessageOf(slot).c_str());
  }
  // std::count_if returns a signed difference type, hence %td below. A verdict other than the
  // three counted still shows in its row but enters no total.
  const auto count = [&](const char* verdict) {
    return std::count_if(summary.slots.begin(), summary.slots.end(),
                         [&](const auto& s) { return s.verdict == verdict; });
  };
  std::fprintf(out, "\npass %td, fail %td, idle %td", count("pass"), count("fail"), count("idle"));
  if (!summary.notRun.empty()) std::fprintf(out, ", not run %zu", summary.notRun.size());
  std::fprintf(out, "\n");
  for (const std::string& slot : summary.notRun) std::fprintf(out, "NOT RUN: %s\n", slot.c_str());
  std::fprintf(out, "\nfiles written below %s:\n", summary.toolFolder.c_str());
  for (const auto& file : summary.files) std::fprintf(out, "  %s\n", file.c_str());
  if (!summary.unsaved.empty()) std::fprintf(out, "\nNOT SAVED: %s\n", summary.unsaved.c_str());
}

void PrintRackTable(std::FILE* out, const RackSummary& summary) {
  for (const RackSlot& slot : summary.slots) {
    std::fprintf(out, "slot %2d  %s%s%s\n", slot.slotNo, slot.outcome.c_str(), slot.reason.empty() ? "" : ": ",
                 slot.reason.c_str());
  }
  if (!summary.unsaved.empty()) std::fprintf(out, "\nNOT SAVED: %s\n", summary.unsaved.c_str());
}

// The station is written as a constant because RackSummary carries none. The keys "unsaved" and
// "reason" are left out when empty, so a reader must treat them as optional.
void PrintRackJson(std::FILE* out, const RackSummary& summary) {
  std::fprintf(out, "{\n  \"scenario\": %s,\n  \"station\": \"BurnIn\",\n  \"mode\": %s,\n  \"toolFolder\": %s,\n",
               JsonString(summary.scenario).c_str(), JsonString(summary.mode).c_str(),
               JsonString(summary.toolFolder).c_str());
  if (!summary.unsaved.empty()) std::fprintf(out, "  \"unsaved\": %s,\n", JsonString(summary.unsaved).c_str());
  std::fprintf(out, "  \"slots\": [");
  for (size_t i = 0; i < summary.slots.size(); ++i) {
    const RackSlot& slot = summary.slots[i];
    // The comma goes before each element but the first, so none trails; an empty list still gives
    // a valid "[ ]".
    std::fprintf(out, "%s\n    {\"slot\": %d, \"outcome\": %s", i ? "," : "", slot.slotNo,
                 JsonString(slot.outcome).c_str());
    if (!slot.reason.empty()) std::fprintf(out, ", \"reason\": %s", JsonString(slot.reason).c_str());
    std::fprintf(out, "}");
  }
  std::fprintf(out, "\n  ]\n}\n");
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    // Made unsigned first: as a signed char, the byte 0xE9 would be negative and format as
    // ffffffe9, not 00e9.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Tested before the switch, which would otherwise escape the bytes of the degree sign one at a
    // time. The extra ++i steps over its second byte.
    if (std::string_view(text).substr(i, plat::kBoxDegreeSign.size()) == plat::kBoxDegreeSign) {
      out += "\\u00b0";
      ++i;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          // Texts of the drive and the tool are bytes, not UTF-8: each other byte
          // is kept as the code point of the same value.
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// "unsaved" and "notRun" appear only when there is something to tell; "slots" and "files" are
// present even when empty. "statusText" keeps the '*' separators that the table replaces.
void PrintJson(std::FILE* out, const RunSummary& summary) {
  std::fprintf(out, "{\n  \"scenario\": %s,\n  \"station\": %s,\n  \"mode\": %s,\n  \"toolFolder\": %s,\n",
               JsonString(summary.scenario).c_str(), JsonString(summary.station).c_str(),
               JsonString(summary.mode).c_str(), JsonString(summary.toolFolder).c_str());
  if (!summary.unsaved.empty()) std::fprintf(out, "  \"unsaved\": %s,\n", JsonString(summary.unsaved).c_str());
  if (!summary.notRun.empty()) {
    std::fprintf(out, "  \"notRun\": [");
    for (size_t i = 0; i < summary.notRun.size(); ++i)
      std::fprintf(out, "%s%s", i ? ", " : "", JsonString(summary.notRun[i]).c_str());
    std::fprintf(out, "],\n");
  }
  std::fprintf(out, "  \"seconds\": %.3f,\n  \"slots\": [", summary.seconds);
  for (size_t i = 0; i < summary.slots.size(); ++i) {
    const auto& slot = summary.slots[i];
    std::fprintf(out,
                 "%s\n    {\"slot\": %d, \"verdict\": %s, \"code\": %s, \"message\": %s, \"statusText\": %s, "
                 "\"seconds\": %.3f}",
                 i ? "," : "", slot.slotNo, JsonString(slot.verdict).c_str(), JsonString(slot.code).c_str(),
                 JsonString(slot.message).c_str(), JsonString(slot.text).c_str(), slot.seconds);
  }
  std::fprintf(out, "\n  ],\n  \"files\": [");
  for (size_t i = 0; i < summary.files.size(); ++i)
    std::fprintf(out, "%s\n    %s", i ? "," : "", JsonString(summary.files[i]).c_str());
  std::fprintf(out, "\n  ]\n}\n");
}

}  // namespace line

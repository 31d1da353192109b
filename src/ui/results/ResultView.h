// What a result page shows of one drive's report: the raw lines, the lists and the
// count and info fields. The report parsers fill it; the pages paint it. Qt-free so
// that the parsers can be tested on their own.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace results {

// A list of rows of texts. Writing a row that does not exist is ignored, so a
// report line that names a row the report never created changes nothing.
class ResultList {
 public:
  void Clear() { rows_.clear(); }
  size_t Add(const std::string& first = "") {
    rows_.push_back({first});
    return rows_.size() - 1;
  }
  void Set(size_t row, size_t column, const std::string& text) {
    if (row >= rows_.size()) return;
    if (rows_[row].size() <= column) rows_[row].resize(column + 1);
    rows_[row][column] = text;
  }
  std::string Get(size_t row, size_t column) const {
    if (row >= rows_.size() || column >= rows_[row].size()) return "";
    return rows_[row][column];
  }
  size_t Size() const { return rows_.size(); }
  const std::vector<std::vector<std::string>>& Rows() const { return rows_; }

 private:
  std::vector<std::vector<std::string>> rows_;
};

enum class Field {
  EraseFail,
  ProgramFail,
  ReadFail,
  ObOlbCount,
  RdtBadCount,
  LaterBadCount,
  TotalLaterBadCount,
  GoodBlockCount,
  EarlyBadCount,
  RdtLoop,
  Ecc,
  XlcEcc,
  CeMap,
  MpVersion,
  EraseMode,
  ProgramMode,
  ReadMode,
  ReadRetry,
  SpareBlock,
  MaxBad,
  RdtVersion,
  RdtTemperature,
  RdtTotalTime,
};

struct ResultView {
  std::vector<std::string> raw;  // every line read
  ResultList kinds;              // one row per per-plane count line
  ResultList currentLater;       // scan form only
  ResultList channel[2];         // rows "All Bad", early, "RBB"; columns 1-8 = CE 0-7 / 8-15
  ResultList early;              // early / factory bad blocks
  ResultList later;              // later / burn-in bad blocks
  std::map<Field, std::string> fields;

  std::string FieldText(Field f) const {
    auto it = fields.find(f);
    return it == fields.end() ? "" : it->second;
  }
  // Channel lists with their three labelled rows of "0".
  void ResetChannels(const char* earlyRowLabel);
  // Writes `text` in row `row` of the list of channel text `channel` ("0" or "1"),
  // in the column of CE `ce`; a CE outside the channel's range is not shown.
  void SetChannelCell(const std::string& channel, int ce, size_t row, const std::string& text);
};

}  // namespace results

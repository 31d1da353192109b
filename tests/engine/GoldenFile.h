// Golden files of the engine tests (tests/engine/golden): a test compares its text
// with the file; FERRO_UPDATE_GOLDEN=1 rewrites the file instead. Report texts are
// compared from behind the report's START block.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace enginetest {

inline std::string ReadGoldenText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void ExpectGolden(const std::string& name, const std::string& text) {
  const std::string path = std::string(FERRO_SOURCE_DIR) + "/tests/engine/golden/" + name;
  if (std::getenv("FERRO_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return;
  }
  EXPECT_EQ(text, ReadGoldenText(path)) << name;
}

// The device report's lines behind its START block.
inline std::string ReportLines(const std::string& report) {
  const size_t at = report.rfind(std::string(60, '*'));
  return at == std::string::npos ? report : report.substr(report.find('\n', at) + 1);
}

}  // namespace enginetest

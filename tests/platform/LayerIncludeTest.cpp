// The layers depend one way: platform <- device <- engine <- run <- ui (and legacy),
// with the simulator beside the engine on the device layer, the enumeration library
// and the sysfs tree writer on their own, and the utility classes apart. The link
// graph enforces what is linked; this test sees the header-only includes too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
  const char* folder;                   // below src/, with its trailing '/'
  std::vector<std::string> mayInclude;  // include prefixes ("platform/", or one header)
};

const std::vector<std::string> kBelowEngine = {"platform/", "device/", "devenum/RootDevice.h", "devenum/MapStart.h"};

std::vector<std::string> With(std::vector<std::string> base, std::initializer_list<const char*> more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

const std::vector<Layer>& Layers() {
  static const std::vector<Layer> layers = {
      {"platform/", {"platform/"}},
      {"device/", kBelowEngine},
      {"engine/", With(kBelowEngine, {"engine/"})},
      // The engine's formats and rules stand without CMPEngine: a test reaches them with no drive.
      {"engine/formats/", With(kBelowEngine, {"engine/formats/", "engine/FormatText.h"})},
      {"engine/rules/",
       With(kBelowEngine, {"engine/rules/", "engine/formats/", "engine/FormatText.h", "engine/ProgressTarget.h"})},
      {"run/", With(kBelowEngine, {"engine/", "run/"})},
      {"ui/", With(kBelowEngine, {"engine/", "run/", "ui/"})},
      // The program's entry puts the pieces together, the simulated line included.
      {"ui/app/main.cpp", With(kBelowEngine, {"engine/", "run/", "ui/", "sim/"})},
      {"legacy/", With(kBelowEngine, {"engine/", "run/", "ui/", "legacy/"})},
      {"sim/", With(kBelowEngine, {"sim/", "sysfstree/"})},
      {"sysfstree/", {"sysfstree/", "platform/DiskLink.h"}},
      {"devenum/", {"devenum/", "platform/DiskLink.h"}},
      {"util/", {"util/"}},
  };
  return layers;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Quoted includes and Qt includes of one source file, with their line numbers.
struct Include {
  int line;
  std::string target;
  bool qt;
};
std::vector<Include> IncludesOf(const fs::path& file) {
  std::vector<Include> out;
  std::ifstream in(file);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    const size_t at = line.find("#include");
    if (at == std::string::npos || line.find_first_not_of(" \t") != at) continue;
    const size_t quote = line.find('"', at);
    const size_t angle = line.find('<', at);
    if (quote != std::string::npos) {
      out.push_back({n, line.substr(quote + 1, line.find('"', quote + 1) - quote - 1), false});
    } else if (angle != std::string::npos && line.compare(angle + 1, 1, "Q") == 0) {
      out.push_back({n, line.substr(angle + 1, line.find('>', angle) - angle - 1), true});
    }
  }
  return out;
}

TEST(LayerIncludeTest, EveryIncludePointsDownTheLayers) {
  const fs::path src = fs::path(FERRO_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src));
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp" && ext != ".c") continue;
    const std::string rel = fs::relative(entry.path(), src).generic_string();
    const Layer* layer = nullptr;  // the most specific row (the last that matches)
    for (const Layer& l : Layers()) {
      if (StartsWith(rel, l.folder)) layer = &l;
    }
    ASSERT_NE(layer, nullptr) << rel << " lies in no layer the rules name";
    ++files;
    const bool qtAllowed = StartsWith(rel, "ui/") || StartsWith(rel, "legacy/");
    for (const Include& inc : IncludesOf(entry.path())) {
      if (inc.qt) {
        EXPECT_TRUE(qtAllowed) << rel << ":" << inc.line << " includes <" << inc.target << "> below the UI";
        continue;
      }
      if (inc.target.find('/') == std::string::npos) continue;  // a header beside the file
      bool allowed = false;
      for (const std::string& prefix : layer->mayInclude) allowed = allowed || StartsWith(inc.target, prefix);
      EXPECT_TRUE(allowed) << rel << ":" << inc.line << " includes \"" << inc.target << "\", up or across the layers";
    }
  }
  EXPECT_GT(files, 100u);
}

// The engine owns its facts: other layers read them through const views and change
// them through named operations. Write access is the engine's own helpers'
// (engine/EngineFacts.h, nowhere outside src/engine, tests included) and the
// tests' (support/TestFacts.h), and the engine's header binds no public name to a
// fact by reference.
TEST(LayerIncludeTest, TheEnginesFactsAreWrittenOnlyInsideTheEngine) {
  const fs::path root = fs::path(FERRO_SOURCE_DIR);
  size_t engineUsers = 0;
  for (const char* top : {"src", "tests", "bench"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      const std::string rel = fs::relative(entry.path(), root).generic_string();
      for (const Include& inc : IncludesOf(entry.path())) {
        if (inc.target != "engine/EngineFacts.h") continue;
        EXPECT_TRUE(StartsWith(rel, "src/engine/")) << rel << ":" << inc.line << " writes the engine's facts";
        ++engineUsers;
      }
    }
  }
  EXPECT_GT(engineUsers, 0u);

  std::ifstream header(root / "src/engine/MPEngine.h");
  ASSERT_TRUE(header.good());
  std::string line;
  size_t lines = 0;
  for (int n = 1; std::getline(header, line); ++n, ++lines) {
    const size_t code = line.find_first_not_of(" \t");
    if (code == std::string::npos || line.compare(code, 2, "//") == 0) continue;
    // "Type& m_Name = ..." or "Type &m_Name{...}": a reference data member.
    const size_t m = line.find(" m_");
    const size_t amp = line.find('&');
    const bool refMember = m != std::string::npos && amp != std::string::npos && amp < m + 2 &&
                           line.find('(') == std::string::npos && line.find(';') != std::string::npos;
    EXPECT_FALSE(refMember) << "MPEngine.h:" << n << " " << line;
  }
  EXPECT_GT(lines, 500u);
}

}  // namespace

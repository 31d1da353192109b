// docs/DECISIONS.md is read through its index: one line per area (with its count of
// entries) and one per entry, in the order of the headings, each linking to its
// heading's anchor. An entry that a later one replaces says so with a line
// "Replaced by [title](#anchor)." naming that other entry. This test keeps both in step
// with the headings, so a new entry without its index line, or a link to a heading
// that was renamed, fails here rather than in a reader's browser.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Heading {
  int level;  // 1: an area, 2: an entry
  std::string title;
  size_t line;
};

// The anchor a Markdown renderer gives a heading: lower case, punctuation other than
// '-' and '_' dropped, spaces made '-'.
std::string Anchor(const std::string& title) {
  std::string out;
  for (unsigned char c : title) {
    if (std::isalnum(c) || c == '-' || c == '_') {
      out += static_cast<char>(std::tolower(c));
    } else if (c == ' ') {
      out += '-';
    }
  }
  return out;
}

// The index lines expected for these headings.
std::vector<std::string> IndexFor(const std::vector<Heading>& headings) {
  std::vector<std::string> out;
  size_t areaLine = 0;
  size_t entries = 0;
  auto closeArea = [&] {
    if (!out.empty()) out[areaLine] += " (" + std::to_string(entries) + ")";
  };
  for (const Heading& h : headings) {
    if (h.level == 1) {
      closeArea();
      areaLine = out.size();
      entries = 0;
      out.push_back("- [" + h.title + "](#" + Anchor(h.title) + ")");
    } else {
      ++entries;
      out.push_back("  - [" + h.title + "](#" + Anchor(h.title) + ")");
    }
  }
  closeArea();
  return out;
}

struct Document {
  std::vector<std::string> index;                          // the "- [" lines before the first area
  std::vector<Heading> headings;                           // the areas and entries after the index
  std::vector<std::pair<size_t, std::string>> replacedBy;  // line, anchor named
};

Document Parse(std::istream& in) {
  Document doc;
  static const std::regex replaced(R"(^Replaced by \[[^\]]+\]\(#([^)]+)\)\.?\s*$)");
  std::string line;
  bool inAreas = false;
  for (size_t n = 1; std::getline(in, line); ++n) {
    if (line.rfind("# ", 0) == 0 && n > 1) inAreas = true;
    if (!inAreas) {
      const size_t at = line.find_first_not_of(' ');
      if (at != std::string::npos && line.compare(at, 3, "- [") == 0) doc.index.push_back(line);
      continue;
    }
    std::smatch m;
    if (line.rfind("# ", 0) == 0) {
      doc.headings.push_back({1, line.substr(2), n});
    } else if (line.rfind("## ", 0) == 0) {
      doc.headings.push_back({2, line.substr(3), n});
    } else if (std::regex_match(line, m, replaced)) {
      doc.replacedBy.emplace_back(n, m[1].str());
    }
  }
  return doc;
}

TEST(DecisionsIndexTest, IndexFollowsTheHeadingsAndMarksNameOtherEntries) {
  std::ifstream in(std::filesystem::path(FERRO_SOURCE_DIR) / "docs" / "DECISIONS.md");
  ASSERT_TRUE(in) << "docs/DECISIONS.md is missing";
  const Document doc = Parse(in);
  ASSERT_GT(doc.headings.size(), 10u);

  const std::vector<std::string> expected = IndexFor(doc.headings);
  for (size_t i = 0; i < std::max(expected.size(), doc.index.size()); ++i) {
    const std::string want = i < expected.size() ? expected[i] : "(nothing)";
    const std::string have = i < doc.index.size() ? doc.index[i] : "(nothing)";
    if (want != have) {
      ADD_FAILURE() << "index line " << i + 1 << " is\n  " << have << "\nthe headings give\n  " << want;
      break;  // one difference shifts every later line
    }
  }

  std::map<std::string, size_t> entryLine;  // anchor -> line of its heading
  for (const Heading& h : doc.headings) {
    EXPECT_TRUE(entryLine.emplace(Anchor(h.title), h.line).second)
        << "line " << h.line << ": two headings share the anchor #" << Anchor(h.title);
  }
  for (const auto& [line, anchor] : doc.replacedBy) {
    const auto it = entryLine.find(anchor);
    ASSERT_NE(it, entryLine.end()) << "line " << line << ": \"Replaced by\" names no heading #" << anchor;
    // The entry the mark stands in begins at the last heading above it.
    size_t own = 0;
    for (const Heading& h : doc.headings) {
      if (h.line < line) own = h.line;
    }
    EXPECT_NE(it->second, own) << "line " << line << ": an entry marked as replaced by itself";
  }
}

}  // namespace

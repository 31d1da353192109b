// The bad-block views of a slot's block-info file (a sequence of block-info
// records): Scan 1 (early bad), Scan 2 (all bad) and RDT, as texts for the two
// channel lists (CE 0-7 and CE 8-15) and the over-limit line.
// Only complete records are read: a worker may be appending one while the
// dialog reads the file.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace mainpage {

enum class BlockInfoViewKind { Scan1, Scan2, Rdt };

// What the view button's caption selects: the view, the label naming it and the
// button's next caption (Scan 2 -> RDT -> Scan 1 -> Scan 2).
struct BlockInfoViewChoice {
  BlockInfoViewKind kind;
  const char* label;
  const char* nextCaption;
};
BlockInfoViewChoice ChooseBlockInfoView(std::string_view buttonCaption);

struct BlockInfoViewTexts {
  // Per CE 0-15: columns "All", "P0" to "P3".
  std::array<std::array<std::string, 5>, 16> rows;
  std::string overLimit;  // "CE_%d, "... " bad block too much!!", or empty
};

BlockInfoViewTexts BuildBlockInfoView(std::string_view fileBytes, BlockInfoViewKind kind);

// Reads the file; a missing file gives the all-"0" view.
BlockInfoViewTexts ReadBlockInfoView(const std::string& hostPath, BlockInfoViewKind kind);

}  // namespace mainpage

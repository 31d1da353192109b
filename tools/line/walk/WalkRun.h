// Runs a line history step by step in a folder of its own, checking the
// invariants (WalkInvariants.h) after every station; a history run twice gives
// the same records (its digest), or the walk says where they differ.
#pragma once

#include <string>
#include <vector>

#include "line/walk/WalkHistory.h"

namespace walk {

struct HistoryOutcome {
  std::vector<std::string> broken;  // "step N (station): <invariant>: ..."; empty: every invariant held
  int failedStep = -1;              // the step (0-based) the first broken invariant came at
  std::string digest;               // the records of every step, for the same-seed check
};

// Runs `history` in `folder` (made, and emptied first) with the recipe set `recipes`.
HistoryOutcome RunHistory(const History& history, const std::string& recipes, const std::string& folder);

// The first difference of two digests, "" when they agree.
std::string FirstDifference(const std::string& a, const std::string& b);

// The invariant a broken text names ("verdicts", "records", ...).
std::string InvariantOf(const std::string& broken);

}  // namespace walk

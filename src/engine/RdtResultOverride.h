// The RDT Result page's one-time bad-block limit per plane: the page sets it before
// its readout; the readout takes it (clearing it) at its per-CE judgement. A plain
// number is the limit; a number with "%" is a percent of the blocks per CE.
// Process-wide, guarded.
#pragma once

#include <optional>
#include <string>

void SetRdtResultBadBlockLimit(const std::string& text);
// The text when one was set since it was last taken, and clears it.
std::optional<std::string> TakeRdtResultBadBlockLimit();

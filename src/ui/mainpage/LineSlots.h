// How many slots the line the program works on has, where the program knows it
// (the simulated line says; a real line's Scan finds only its boards): the tester
// Scan names the slots beyond the page's own, which it neither shows nor runs.
#pragma once

namespace mainpage {

// 0: not known.
void SetLineSlotCount(int slots);
int LineSlotCount();

}  // namespace mainpage

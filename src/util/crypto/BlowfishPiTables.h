// Start values of the Blowfish P-array and S-boxes (the hexadecimal digits of pi),
// generated into BlowfishPiTables.cpp by tools/blowfish/make_pi_tables.py.
#pragma once

#include <cstdint>

extern const uint32_t kBlowfishPiP[18];
extern const uint32_t kBlowfishPiS[4][256];

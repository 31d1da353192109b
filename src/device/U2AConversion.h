// Conversion of the tester board's vendor command blocks into the standard
// ATA PASS-THROUGH blocks that a USB-to-ATA bridge understands (U2A mode).
//
//   08 F2 71 (ATA tunnel)     -> ATA PASS-THROUGH(12), A1 ...
//   08 F2 50 (board control)  -> A1 1E 2E 00 01 + zeros (return response information)
//   08 F2 48 (block I/O)      -> ATA PASS-THROUGH(16), 85 ..., device 40 (LBA)
// Anything else is left as it is, and so is a tunnel block with a protocol code or
// a block I/O block with a command the bridge form has no counterpart for (their
// protocol field would read 0, an ATA hard reset); sent as it stands, such a block
// is refused on the way to a bridge.
#pragma once

#include <cstdint>

// The two layouts of the block I/O block (08 F2 48). Layout A: [4] count (one
// byte), [5..10] LBA bits 0-47, [11] count again. Layout B: [4..5] count (16 bits),
// [6..11] LBA bits 0-47.
enum class BlockIoLayout : uint8_t { A, B };

// Rewrites the 16-byte block in place. `layout` only matters for block I/O blocks;
// each layout is read by its own positions.
void ConvertCdbForU2AInPlace(uint8_t* cdb, BlockIoLayout layout = BlockIoLayout::B);

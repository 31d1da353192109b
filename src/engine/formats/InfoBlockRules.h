// The 512-byte info block the MP flow writes into the drive: its template, text
// fields in ATA order and the size rules. Its field offsets are
// device/layouts/InfoBlockLayout.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/layouts/InfoBlockLayout.h"

namespace infoblock {

// Every build starts from this block.
void FillTemplate(uint8_t* block);

// Writes `text` into `size` bytes in ATA order (characters taken two at a time, each
// pair stored swapped), blank padded. For a text of odd length the free position of
// the last pair keeps its blank, or gets 0x00 when zeroOddPad is set. A longer text
// is cut to `size`; the result says whether it was cut.
bool PutAtaText(uint8_t* field, size_t size, std::string_view text, bool zeroOddPad = false);

// IDEMA sector count of a size in GB: (GB - 50) x 1,953,504 + 97,696,368.
uint64_t IdemaSectors(double gigabytes);
// Percent rule: GB x p x 2,097,152 in single precision, truncated.
uint64_t PercentSectors(double gigabytes, float percent);

// Nominal capacity in GB of a total flash size in MB (0 = none): the exported GB
// of "Use Partial Size", and the capacity limit when no capacity is set.
int NominalCapacityGB(long long flashCapacityMB);

// Form-factor code of the "SSD Size" text (case-insensitive prefixes).
uint8_t FormFactorCode(const std::string& ssdSize);

// Burn-in record status bits 0-3 of a flash write clock in MHz; -1 clears them.
int WriteClockBits(long long mhz);

// Case-insensitive "text begins with prefix".
bool BeginsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace infoblock

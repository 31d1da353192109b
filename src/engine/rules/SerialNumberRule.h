// The serial-number rule: a fixed prefix taken from the mask (with an optional date
// code), followed by a decimal counter that runs up to an end value and then starts
// again at zero. The counter may be up to 20 digits wide; it is counted in two
// 64-bit halves (the low ten digits and the digits above them), so every width
// keeps its digits and carries from the low half into the high half.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Clock.h"

namespace serial {

inline constexpr const char* kDefaultBase = "00000000000000000001";
inline constexpr const char* kDefaultMask = "####################";
inline constexpr const char* kDefaultEnd = "99999999999999999999";
inline constexpr size_t kFieldLength = 20;  // info block bytes 18-37

// The mask's characters from the first on, stopping at the first '#' or after
// `length` characters.
std::string MaskPrefix(const std::string& mask, int length);

// Replaces every placeholder of the date type (0 "YYYYMMDD", 1 "YYMMDD", 2 "YMDD",
// 3 "YYYYMM", 4 "YYMM") in the prefix by the date code of `utc`; other types leave
// the prefix as it is.
std::string ApplyDateCode(std::string prefix, int dateType, const plat::CalendarTime& utc);

// Prefix followed by the last (length - prefix length) characters of the base; a
// shorter base is padded on the left with '0' so that the counter has its width.
std::string ComposeSerial(const std::string& prefix, const std::string& base, int length);

// True when `counter` equals the end value (the end text's last characters of the
// counter's width): the number after it runs back to zeros.
bool CounterAtEnd(const std::string& counter, const std::string& endText);

// The counter after `counter` (its width kept): all '0' when it equals the end value
// (the end text's last characters of the same width), else the counter plus one,
// padded on the left with '0'. A counter that runs past its width starts at zero.
std::string NextCounter(const std::string& counter, const std::string& endText);

// The serial number after `serial`, whose first `prefixLength` characters are kept.
std::string NextSerial(const std::string& serial, size_t prefixLength, const std::string& endText);

// The rule file key that marks a rule used up: it holds the number stored after
// the end value was handed out (the counter run back to zeros). While `Last SN`
// still holds that number, no number is left to hand out.
inline constexpr const char* kUsedUpKey = "SN Used Up";

// True when the next number to hand out (`lastSn`, the stored next number) is the
// one the rule ran back to after its end value (`usedUpMark`).
bool RuleUsedUp(const std::string& lastSn, const std::string& usedUpMark);

// The rule file key that holds, beside the mark, the serial number that went out
// at the end value: the last one handed out before the counter ran back.
inline constexpr const char* kUsedUpLastKey = "SN Used Up Last";

// After a used-up rule whose SerialNumEnd was raised since: the serial number after
// `lastOut` (the last one handed out, kUsedUpLastKey) under `prefix` with the
// counter's width, when the raised end leaves one above it; empty when the end
// leaves none (or `lastOut` is unknown).
std::string ResumeAfterRaisedEnd(const std::string& lastOut, const std::string& prefix, int length,
                                 const std::string& endText);

// Why `serial` (its first `prefixLength` characters the prefix, the rest its
// counter) may not be handed out; empty when it may. It may not when its counter
// is no decimal number, when the end value (`endText`'s last characters of the
// counter's width) is none, when the counter lies past that end, or when
// `recordedNext` (the next number a serial record holds: every number below it
// under the same prefix went to a drive already) has the same prefix and width
// and a counter above this one.
std::string DrawRefusal(const std::string& serial, size_t prefixLength, const std::string& endText,
                        const std::string& recordedNext);

// Eight-digit counter of the reserved-file scheme: 99999999 is followed by 00000000.
std::string NextEightDigitCounter(const std::string& counter);

// Bar-code serial numbers (the "Port_No<n>" texts of the serial-number settings
// file, and the serial-scan form's scans): a drive takes one as its serial number
// and reports it back in IDENTIFY's 20-byte field, trimmed
// (identify::Trimmed); every record names the drive by it. A text shorter than 12
// characters is the number left-padded with '0' to 12, as SN Setting (Bar Code)
// stores the serial of a port that holds a drive: "123" and "000000000123" are one
// serial.
inline constexpr size_t kBarCodePadTo = 12;

// The serial number a drive takes from a bar-code text: blanks (space, tab, CR,
// LF) cut from both ends, then padded as above; empty stays empty (no serial).
std::string BarCodeSerial(const std::string& text);

// The first character of `serial` that no drive's serial number or record of it can
// hold, named ("','", "TAB", "0xE9"); empty when there is none. The field and the
// records hold printable ASCII only, and none of: ',' (the results line's field
// separator), '=' (an INI key's end; the error log's keys hold the serial), the
// quotes an INI value loses, or the characters a file name cannot hold
// (\ / : * ? < > |; the fail copy is named by the serial).
std::string BarCodeSerialBadCharacter(const std::string& serial);

}  // namespace serial

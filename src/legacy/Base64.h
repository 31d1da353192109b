// Base64 of RFC 4648 (alphabet A-Z a-z 0-9 + /, pad '='), as the legacy page's
// file encoder and decoder use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace legacy {

// Every 3 bytes give 4 characters; a last byte alone gives 2 characters and "==",
// two last bytes 3 characters and "=".
std::string Base64EncodeLine(std::string_view bytes);

// Decodes the `length` characters at `buffer` in place and returns the number of
// bytes decoded. Input that is not Base64 gives 0: a length that is not a multiple
// of 4, a character outside the alphabet, or a pad that is not one or two final
// characters.
size_t Base64Decode(uint8_t* buffer, size_t length);

}  // namespace legacy

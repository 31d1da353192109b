// The files a run takes its settings from, looked at when the run starts: the
// parameter file, the tool settings, the serial-number rule, the flash database
// and the error list. A file that is not such a file at all (bytes that are not
// text, or text without a single section header; for the error list, text
// without a single tab-separated line) is refused with a message naming it, so a
// damaged recipe never passes drives on defaults. An empty or missing file is no
// fault: every key then keeps its default, and a missing key does too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* kErrorCodeListPath = ".\\Configuration\\System\\ErrorCodeList.txt";

// Why `text` is not a settings file; nullopt when it is one (or is empty, or
// holds only blank and comment lines).
std::optional<std::string> SettingsTextProblem(std::string_view text);
// Why `text` is not an error list (code, description and message separated by
// tabs, one row a line); nullopt when it is one, or is empty, or holds only blank
// and comment lines.
std::optional<std::string> ErrorListTextProblem(std::string_view text);

// The refusal of the first of the run's files that cannot be used:
// "Recipe file <path> is not a settings file: <reason>"; empty when every file
// can be used.
std::string RecipeFilesRefusal();

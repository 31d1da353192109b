// The settings page's lock: the password file, the check of a typed password, and
// what the "Edit" button does with the dialog's answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

inline constexpr const char* kPasswordFilePath = ".\\Configuration\\System\\Password.cfg";
// The password dialog's edit box takes at most this many characters; the check
// uses the first kPasswordLength of them.
inline constexpr int kPasswordInputMax = 5;
inline constexpr int kPasswordLength = 4;
// Compared (case ignored) when the file cannot be read.
inline constexpr const char* kDefaultPassword = "9153";

// The first 9 bytes of the password file; the password characters stand at offsets
// 1, 3, 5 and 7, the bytes between are filler. Bytes past the end of a short file
// stay 0.
using PasswordBytes = std::array<uint8_t, 9>;

// nullopt when the file cannot be opened.
std::optional<PasswordBytes> ReadPasswordFile(const std::string& systemPath);

// True when `typed` is the password: compared with the file's characters (a typed
// text shorter than 4 compares its zeros with the file), or with the default
// password when there is no file.
bool PasswordMatches(const std::optional<PasswordBytes>& file, std::string_view typed);

// How the password dialog ended. Anything but an OK (Esc, Cancel, the close box)
// is Closed; a fresh dialog starts Closed, so only an OK can answer otherwise.
enum class PasswordAnswer { Accepted, Rejected, Closed };

// OK pressed: Accepted when the check passes, else Rejected.
PasswordAnswer AnswerForOk(const std::optional<PasswordBytes>& file, std::string_view typed);

enum class EditOutcome {
  Unlock,      // enter edit mode
  ShowFail,    // "Fail" message box; the page stays locked
  StayLocked,  // no message; the page stays locked
};

// "Edit" pressed. Without a password file the page unlocks without asking; with
// one, only an accepted answer unlocks.
EditOutcome EditButtonOutcome(bool passwordFileOpens, PasswordAnswer answer);

}  // namespace settings

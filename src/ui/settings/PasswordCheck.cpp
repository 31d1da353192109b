/*
 * Reads the password file, compares a typed text with it or with the default, and turns the result
 * into what the Edit button does. The optional bytes carry the choice between the two comparisons:
 * an empty optional selects the default password.
 */
#include "ui/settings/PasswordCheck.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/Paths.h"

namespace settings {

std::optional<PasswordBytes> ReadPasswordFile(const std::string& systemPath) {
  const std::string host = plat::ToHostPath(systemPath);
  std::error_code ec;
  // With the error_code overload a failed lookup does not throw; it counts as no file.
  if (!std::filesystem::is_regular_file(host, ec)) return std::nullopt;
  std::ifstream in(host, std::ios::binary);
  if (!in) return std::nullopt;
  PasswordBytes bytes{};
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

bool PasswordMatches(const std::optional<PasswordBytes>& file, std::string_view typed) {
  std::array<uint8_t, kPasswordLength + 1> entered{};
  for (size_t i = 0; i < typed.size() && i < kPasswordLength; ++i) entered[i] = static_cast<uint8_t>(typed[i]);
  if (file) {
    // Character i stands at offset 1 + 2 * i, so the last one, i = 3, is at offset 7 of the 9
    // bytes.
    for (size_t i = 0; i < kPasswordLength; ++i)
      if (entered[i] != (*file)[1 + 2 * i]) return false;
    return true;
  }
  const std::string_view def = kDefaultPassword;
  // The lengths must agree here, which also keeps typed[i] in range below.
  if (typed.size() != def.size()) return false;
  for (size_t i = 0; i < def.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(typed[i])) != std::tolower(static_cast<unsigned char>(def[i])))
      return false;
  return true;
}

PasswordAnswer AnswerForOk(const std::optional<PasswordBytes>& file, std::string_view typed) {
  return PasswordMatches(file, typed) ? PasswordAnswer::Accepted : PasswordAnswer::Rejected;
}

EditOutcome EditButtonOutcome(bool passwordFileOpens, PasswordAnswer answer) {
  if (!passwordFileOpens) return EditOutcome::Unlock;
  switch (answer) {
    case PasswordAnswer::Accepted: return EditOutcome::Unlock;
    case PasswordAnswer::Rejected: return EditOutcome::ShowFail;
    case PasswordAnswer::Closed: break;
  }
  return EditOutcome::StayLocked;
}

}  // namespace settings

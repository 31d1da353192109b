// The failure that travels inside the file operations: a text and a code. Built
// from a text (code 0) or from a system error number, whose text is the system's
// message for it.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace util {

class CFExeption {
 public:
  explicit CFExeption(std::string text) : text_(std::move(text)) {}
  static CFExeption FromSystem(int code) {
    CFExeption e(std::system_category().message(code));
    e.code_ = static_cast<uint32_t>(code);
    return e;
  }
  const std::string& GetMessageText() const { return text_; }
  uint32_t GetSystemCode() const { return code_; }

 private:
  std::string text_;
  uint32_t code_ = 0;
};

}  // namespace util

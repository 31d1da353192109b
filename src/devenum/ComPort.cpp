/*
 * Opens a serial device by port name, puts it in raw mode with the caller's settings, and moves
 * text through it under time limits. ComPortConnect resolves the name, applies the settings and
 * stores a heap-allocated CComPort in the caller's handle variable; ComPortTx and ComPortRx reach
 * it through StateOf, and ComPortDisconnect frees it. The descriptor is non-blocking, so waiting
 * is done in poll against a deadline. No lock guards the state, so a port must not be disconnected
 * while another thread is using it.
 */
#include "devenum/ComPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace tarnel {

namespace {

constexpr size_t kReadSize = 1024;
// Besides bounding a call, this cap keeps the remaining time within the int that poll takes.
constexpr uint64_t kLongestWaitMs = 60'000;

// The steady clock keeps deadlines in place when the system time is changed.
uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return text;
}

bool AllDigits(const std::string& text) {
  // Nine digits, at most 999999999, fit an unsigned long of any platform, so the std::stoul calls
  // that follow this check cannot throw.
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool SpeedOf(const std::string& text, speed_t& speed) {
  // termios takes the B codes, not the rates themselves, so a rate outside this table, such as
  // 14400, is refused.
  static const std::pair<unsigned long, speed_t> kSpeeds[] = {
      {110, B110},       {300, B300},       {600, B600},       {1200, B1200},    {2400, B2400},
      {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},  {57600, B57600},
      {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
  if (!AllDigits(text)) return false;
  const unsigned long value = std::stoul(text);
  for (const auto& [baud, code] : kSpeeds) {
    if (baud == value) {
      speed = code;
      return true;
    }
  }
  return false;
}

bool SetParity(const std::string& text, termios& tio) {
  const std::string p = Upper(text);
  // All three flags are cleared first so that the parity found on the port cannot mix with the new
  // one: "E" on a port left at odd must also lose PARODD.
  tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
  if (p == "N") return true;
  // CMSPAR makes the parity bit constant: with PARODD it is mark (1), without it space (0).
  if (p == "E") tio.c_cflag |= PARENB;
  else if (p == "O") tio.c_cflag |= PARENB | PARODD;
  else if (p == "M") tio.c_cflag |= PARENB | PARODD | CMSPAR;
  else if (p == "S") tio.c_cflag |= PARENB | CMSPAR;
  else return false;
  return true;
}

bool SetDataBits(const std::string& text, termios& tio) {
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  if (text.size() != 1 || text[0] < '5' || text[0] > '8') return false;
  // CSIZE is a field of several bits, so it is emptied before the new size goes in; '7' - '5' = 2
  // picks CS7.
  tio.c_cflag = (tio.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | kSizes[text[0] - '5'];
  return true;
}

bool SetStopBits(const std::string& text, termios& tio) {
  if (text == "1") {
    tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
  } else if (text == "2" || text == "1.5") {
    tio.c_cflag |= CSTOPB;  // the nearest the line discipline offers to 1.5
  } else {
    return false;
  }
  return true;
}

bool SetBaud(const std::string& text, termios& tio) {
  speed_t speed;
  if (!SpeedOf(text, speed)) return false;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  return true;
}

// Fields lose their surrounding spaces. An empty field in the middle is kept, so "9600,,8" yields
// "9600", "", "8" and SetParity then refuses the empty one; a trailing separator adds no field.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(text);
  while (std::getline(in, field, separator)) {
    const size_t first = field.find_first_not_of(' ');
    const size_t last = field.find_last_not_of(' ');
    fields.push_back(first == std::string::npos ? "" : field.substr(first, last - first + 1));
  }
  return fields;
}

// Fields count by position and may stop early: "9600,E" sets rate and parity and leaves the rest
// of tio as it was.
bool ApplyCommaForm(const std::string& text, termios& tio) {
  const std::vector<std::string> fields = Split(text, ',');
  if (fields.empty() || fields.size() > 5) return false;
  if (!SetBaud(fields[0], tio)) return false;
  if (fields.size() > 1 && !SetParity(fields[1], tio)) return false;
  if (fields.size() > 2 && !SetDataBits(fields[2], tio)) return false;
  if (fields.size() > 3 && !SetStopBits(fields[3], tio)) return false;
  if (fields.size() > 4) {
    const std::string flow = Upper(fields[4]);
    if (flow == "X") tio.c_iflag |= IXON | IXOFF;
    else if (flow == "P") tio.c_cflag |= CRTSCTS;
    else return false;
  }
  return true;
}

bool ApplyKeyForm(const std::string& text, termios& tio) {
  // These keys are accepted with whatever value they carry and change nothing in tio; a key
  // outside this list and the four below fails the text.
  static const char* const kIgnoredKeys[] = {"TO", "XON", "ODSR", "OCTS", "DTR", "RTS", "IDSR"};
  std::string item;
  std::istringstream in(text);
  bool any = false;
  // Items are split at white space, so "baud = 9600" is refused: its first item has no equals
  // sign.
  while (in >> item) {
    const size_t equals = item.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = Upper(item.substr(0, equals));
    const std::string value = item.substr(equals + 1);
    bool ok;
    if (key == "BAUD") ok = SetBaud(value, tio);
    else if (key == "PARITY") ok = SetParity(value, tio);
    else if (key == "DATA") ok = SetDataBits(value, tio);
    else if (key == "STOP") ok = SetStopBits(value, tio);
    else ok = std::any_of(std::begin(kIgnoredKeys), std::end(kIgnoredKeys), [&](const char* k) { return key == k; });
    if (!ok) return false;
    any = true;
  }
  return any;
}

// Gives null for a missing variable, an unconnected one and the mark of a failed open, which must
// never be dereferenced.
CComPort* StateOf(void** handle) {
  if (handle == nullptr || *handle == nullptr || *handle == kInvalidPortHandle) return nullptr;
  return static_cast<CComPort*>(*handle);
}

}  // namespace

ComPortTimeouts TimeoutsFromBytes(char readTimeout, char writeTimeout) {
  const auto widen = [](char byte) {
    // Going through signed char gives the same result where plain char is unsigned: the byte 0xFF
    // becomes -1 and then 4294967295.
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(byte)));
  };
  const uint32_t r = widen(readTimeout);
  const uint32_t w = widen(writeTimeout);
  // One byte fills all three read fields: 10 means a 10 ms gap between bytes and a total of 10 x
  // 1024 + 10 = 10250 ms.
  return {r, r, r, w, w};
}

std::string ComPortDevice(const std::string& portName) {
  if (!portName.empty() && portName[0] == '/') return portName;
  std::string name = portName;
  if (name.rfind("\\\\.\\", 0) == 0) name = name.substr(4);
  if (name.size() < 4 || Upper(name.substr(0, 3)) != "COM" || !AllDigits(name.substr(3))) return {};
  // Leading zeros vanish here, so "COM07" looks up FERRO_COM7 and falls back to /dev/ttyS6. Zero
  // is refused because number - 1 would wrap.
  const unsigned long number = std::stoul(name.substr(3));
  if (number == 0) return {};
  const std::string variable = "FERRO_COM" + std::to_string(number);
  if (const char* configured = std::getenv(variable.c_str()); configured && *configured) return configured;
  return "/dev/ttyS" + std::to_string(number - 1);
}

bool ApplyComSettings(const std::string& settings, termios& tio) {
  std::string text = settings;
  // A leading "COMn:" names the port the text was written for; it changes nothing.
  if (const size_t colon = text.find(':'); colon != std::string::npos && Upper(text.substr(0, 3)) == "COM") {
    text = text.substr(colon + 1);
  }
  // Work goes on in a copy, so a text that fails halfway, such as "9600,N,9", leaves the caller's
  // tio untouched.
  termios result = tio;
  const bool ok = text.find('=') != std::string::npos ? ApplyKeyForm(text, result) : ApplyCommaForm(text, result);
  if (ok) tio = result;
  return ok;
}

bool ComPortConnect(const char* portName, const char* settings, void** handle, char readTimeout, char writeTimeout) {
  // A variable that still holds a live port is refused too; overwriting it would lose the only
  // pointer to that state.
  if (handle == nullptr || *handle != nullptr) return false;
  const std::string device = portName ? ComPortDevice(portName) : std::string();
  // O_NOCTTY keeps the port from becoming the controlling terminal, O_NONBLOCK keeps the open from
  // waiting for a carrier, and O_CLOEXEC keeps the descriptor out of executed programs.
  const int fd = device.empty() ? -1 : open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *handle = kInvalidPortHandle;
    return false;
  }
  auto state = new CComPort;
  state->fd = fd;
  state->timeouts = TimeoutsFromBytes(readTimeout, writeTimeout);
  termios tio{};
  bool ok = tcgetattr(fd, &state->saved) == 0;
  if (ok) {
    tio = state->saved;
    cfmakeraw(&tio);
    // CLOCAL ignores the modem status lines and CREAD enables the receiver. With VMIN and VTIME at
    // zero, a read returns at once with what has arrived.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ok = ApplyComSettings(settings ? settings : "9600,N,8,1", tio) && tcsetattr(fd, TCSANOW, &tio) == 0;
  }
  // Unlike after a failed open, the handle variable stays null here, so the caller can try again
  // with it directly.
  if (!ok) {
    // Not a serial device, or settings it cannot take: nothing stays open.
    close(fd);
    delete state;
    return false;
  }
  // Further opens of the device by ordinary processes now fail. The result is not checked, so a
  // driver without this call still connects.
  ioctl(fd, TIOCEXCL);
  *handle = state;
  return true;
}

bool ComPortDisconnect(void** handle) {
  CComPort* state = StateOf(handle);
  if (state == nullptr) return false;
  // Giving up exclusive use and restoring the settings both need the descriptor, so they come
  // before the close.
  ioctl(state->fd, TIOCNXCL);
  tcsetattr(state->fd, TCSANOW, &state->saved);
  close(state->fd);
  delete state;
  *handle = nullptr;
  return true;
}

bool ComPortTx(void** handle, const char* text) {
  CComPort* state = StateOf(handle);
  if (state == nullptr || text == nullptr) return false;
  const size_t length = std::strlen(text);
  const ComPortTimeouts& t = state->timeouts;
  // The product is taken in 64 bits so that it cannot wrap. Five characters with a time-out byte
  // of 10 get 10 x 5 + 10 = 60 ms.
  uint64_t limit = uint64_t{t.writeTotalMultiplier} * length + t.writeTotalConstant;
  if (limit == 0 || limit > kLongestWaitMs) limit = kLongestWaitMs;
  const uint64_t deadline = NowMs() + limit;
  size_t written = 0;
  while (written < length) {
    const ssize_t n = write(state->fd, text + written, length - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    // Only a port that takes no more bytes gets here, so the deadline is not checked while writes
    // succeed. On false, part of the text may already have been sent.
    const uint64_t now = NowMs();
    if (now >= deadline) return false;
    pollfd p{state->fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(deadline - now));
  }
  return true;
}

bool ComPortRx(void** handle, char* buffer) {
  CComPort* state = StateOf(handle);
  if (state == nullptr || buffer == nullptr) return false;
  const ComPortTimeouts& t = state->timeouts;
  const bool immediate = t.readInterval == UINT32_MAX && t.readTotalMultiplier == 0 && t.readTotalConstant == 0;
  uint64_t limit = uint64_t{t.readTotalMultiplier} * kReadSize + t.readTotalConstant;
  if (limit == 0 || limit > kLongestWaitMs) limit = kLongestWaitMs;
  const uint64_t deadline = NowMs() + limit;

  char received[kReadSize];
  size_t got = 0;
  while (got < kReadSize) {
    const uint64_t now = NowMs();
    uint64_t wait = now < deadline ? deadline - now : 0;
    // The gap limit starts with the first byte and never extends the total: with a byte of 10, a
    // short reply is returned about 10 ms after its last byte.
    if (got > 0 && t.readInterval != 0) wait = std::min<uint64_t>(wait, t.readInterval);
    if (immediate) wait = 0;
    pollfd p{state->fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(wait));
    if (ready < 0 && errno == EINTR) continue;
    // Running out of time is no failure in itself: the bytes received so far are still delivered
    // below.
    if (ready <= 0) break;
    const ssize_t n = read(state->fd, received + got, kReadSize - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    } else {
      break;  // hang-up or error
    }
  }
  if (got == 0) return false;
  // The caller's buffer needs room for kReadSize + 1 = 1025 bytes; it is left untouched when
  // nothing arrived.
  std::memcpy(buffer, received, got);
  buffer[got] = '\0';
  return true;
}

}  // namespace tarnel

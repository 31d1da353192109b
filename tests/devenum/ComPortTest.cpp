// The serial-port exports over a pseudo-terminal pair: the test holds the master,
// the exports open the slave.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devenum/ComPort.h"
#include "devenum/TarnelExports.h"

namespace tarnel {
namespace {

// Checks the serial-port exports from connect to disconnect, together with the parsing of settings
// texts, port names and time-out bytes beneath them. Fixture tests pass the slave's path to
// ComPort_Connect, move bytes through the master, and read the line settings back through a second
// descriptor on the slave. The handle shared by the fixture starts as null, is filled by a connect
// and goes back to null on disconnect. The plain TEST cases need no terminal: they call the
// parsers directly or use a device path that cannot be opened.
class PtyPair : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = ptsname(master_);
  }
  void TearDown() override {
    // A null handle means nothing is connected, and kInvalidPortHandle is what a failed open
    // leaves, so neither has a port to close. The disconnect comes before the master is closed,
    // while the slave still has its other end.
    if (handle_ != nullptr && handle_ != kInvalidPortHandle) ComPort_Disconnect(&handle_);
    close(master_);
  }

  // Terminal settings belong to the device and not to a descriptor, so a fresh open of the slave
  // shows what the export set through its own. O_NOCTTY keeps the slave from becoming the test's
  // controlling terminal.
  termios SlaveSettings() const {
    termios tio{};
    const int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd, 0);
    tcgetattr(fd, &tio);
    close(fd);
    return tio;
  }

  // Bytes may arrive in pieces, so this loops until the expected number is there. Each wait ends
  // after two seconds, so missing bytes give a short string and a failed comparison instead of a
  // hang. The result can be longer than asked for, since a read takes whatever is queued, up to
  // 2048 bytes.
  std::string ReadMaster(size_t expected) const {
    std::string got;
    char buffer[2048];
    while (got.size() < expected) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

  void WriteMaster(const std::string& data) const {
    ASSERT_EQ(write(master_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    tcdrain(master_);
  }

  int master_ = -1;
  std::string slave_;
  void* handle_ = nullptr;
};

TEST_F(PtyPair, DefaultSettingsAre9600N81AndDisconnectPutsTheOldOnesBack) {
  termios before = SlaveSettings();
  {
    // 4800 differs from the 9600 that a default connect sets, so the last speed check passes only
    // if the disconnect restored it. The open master keeps the pair alive, and the setting with
    // it, after this descriptor is closed.
    const int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY);
    cfsetospeed(&before, B4800);
    cfsetispeed(&before, B4800);
    tcsetattr(fd, TCSANOW, &before);
    close(fd);
  }
  ASSERT_TRUE(ComPort_Connect(slave_.c_str(), nullptr, &handle_, 10, 10));
  const termios during = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B9600));
  EXPECT_EQ(during.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(during.c_cflag & (PARENB | CSTOPB), 0u);

  EXPECT_TRUE(ComPort_Disconnect(&handle_));
  EXPECT_EQ(handle_, nullptr);
  const termios after = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B4800));
  // The first disconnect set the handle to null, so a second one has nothing to close and reports
  // failure.
  EXPECT_FALSE(ComPort_Disconnect(&handle_));
}

TEST_F(PtyPair, SettingsTextIsApplied) {
  ASSERT_TRUE(ComPort_Connect(slave_.c_str(), "19200,E,7,2", &handle_, 10, 10));
  const termios tio = SlaveSettings();
  // A pseudo-terminal keeps 8 data bits without parity whatever it is told; the
  // settings table below covers those fields.
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
}

TEST(ComPort, SettingsTexts) {
  struct Case {
    const char* text;
    bool ok;
    speed_t speed;
    tcflag_t size, parity, stop;
  };
  // Adding CMSPAR to odd parity makes the parity bit a constant mark.
  const tcflag_t even = PARENB, odd = PARENB | PARODD, mark = PARENB | PARODD | CMSPAR;
  // Rejected rows expect the values that the loop starts with: 9600, 8 data bits, no parity, one
  // stop bit. The 1.5 row expects CSTOPB because termios has a single flag for more than one stop
  // bit.
  const Case cases[] = {
      {"9600,N,8,1", true, B9600, CS8, 0, 0},
      {"19200,E,7,2", true, B19200, CS7, even, CSTOPB},
      {"115200,o,5,1.5", true, B115200, CS5, odd, CSTOPB},
      {"4800,M,6,1", true, B4800, CS6, mark, 0},
      {"baud=57600 parity=e data=7 stop=2", true, B57600, CS7, even, CSTOPB},
      {"COM1: baud=1200 parity=N data=8 stop=1 to=off", true, B1200, CS8, 0, 0},
      {"2400", true, B2400, CS8, 0, 0},  // fields not given keep their value
      {"9601,N,8,1", false, B9600, CS8, 0, 0},
      {"9600,Q,8,1", false, B9600, CS8, 0, 0},
      {"9600,N,9,1", false, B9600, CS8, 0, 0},
      {"9600,N,8,3", false, B9600, CS8, 0, 0},
      {"baud=9600 speed=fast", false, B9600, CS8, 0, 0},
      {"", false, B9600, CS8, 0, 0},
  };
  for (const Case& c : cases) {
    termios tio{};
    // cfmakeraw gives 8 data bits without parity. With the speed below it, this is the base that
    // the "2400" row keeps for the fields it does not name.
    cfmakeraw(&tio);
    cfsetospeed(&tio, B9600);
    EXPECT_EQ(ApplyComSettings(c.text, tio), c.ok) << c.text;
    EXPECT_EQ(cfgetospeed(&tio), c.speed) << c.text;
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size) << c.text;
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parity) << c.text;
    EXPECT_EQ(tio.c_cflag & CSTOPB, c.stop) << c.text;
  }
}

TEST_F(PtyPair, ConnectWithAHandleInUseIsRefused) {
  ASSERT_TRUE(ComPort_Connect(slave_.c_str(), nullptr, &handle_, 10, 10));
  void* const held = handle_;
  EXPECT_FALSE(ComPort_Connect(slave_.c_str(), nullptr, &handle_, 10, 10));
  // The refused connect must leave the first port's handle in place, or nothing could close that
  // port any more.
  EXPECT_EQ(handle_, held);
}

TEST_F(PtyPair, TxWritesTheTextWithoutItsTerminator) {
  ASSERT_TRUE(ComPort_Connect(slave_.c_str(), "115200,N,8,1", &handle_, 5, 5));
  EXPECT_TRUE(ComPort_Tx(&handle_, "PWR ON\r"));
  // Six characters and the carriage return make 7 bytes.
  EXPECT_EQ(ReadMaster(7), "PWR ON\r");
}

TEST_F(PtyPair, RxReturnsWhatCameWithAZeroAfterIt) {
  ASSERT_TRUE(ComPort_Connect(slave_.c_str(), nullptr, &handle_, 1, 1));
  WriteMaster("OK 12");
  char buffer[1025];
  // The filler makes a missing terminator visible: without the zero after the fifth byte, the
  // comparison would run on into the x characters.
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_TRUE(ComPort_Rx(&handle_, buffer));
  EXPECT_STREQ(buffer, "OK 12");
}

TEST_F(PtyPair, RxTakesAtMost1024Bytes) {
  ASSERT_TRUE(ComPort_Connect(slave_.c_str(), nullptr, &handle_, 1, 1));
  // 1024 + 76 = 1100 bytes are queued. The first Rx takes 1024 and puts its zero in the last of
  // the 1025 buffer bytes; the other 76 wait for the second call.
  WriteMaster(std::string(1024, 'a') + std::string(76, 'b'));
  char buffer[1025];
  std::memset(buffer, 'x', sizeof buffer);
  ASSERT_TRUE(ComPort_Rx(&handle_, buffer));
  EXPECT_EQ(std::string(buffer, 1024), std::string(1024, 'a'));
  EXPECT_EQ(buffer[1024], '\0');
  ASSERT_TRUE(ComPort_Rx(&handle_, buffer));
  EXPECT_EQ(std::string(buffer), std::string(76, 'b'));
}

TEST_F(PtyPair, RxWithNothingReceivedLeavesTheBuffer) {
  ASSERT_TRUE(ComPort_Connect(slave_.c_str(), nullptr, &handle_, 0, 0));
  // No time-outs would mean waiting for 1024 bytes; immediate return is asked by
  // an interval of all ones with zero totals.
  static_cast<CComPort*>(handle_)->timeouts = {UINT32_MAX, 0, 0, 0, 0};
  // Eight bytes suffice only because nothing has been sent, so there is nothing to store.
  char buffer[8] = "keep me";
  EXPECT_FALSE(ComPort_Rx(&handle_, buffer));
  EXPECT_STREQ(buffer, "keep me");
}

TEST_F(PtyPair, RxWaitsNoLongerThanItsTotalTimeOut) {
  ASSERT_TRUE(ComPort_Connect(slave_.c_str(), nullptr, &handle_, 0, 0));
  // Set on the object after connecting, because one connect byte feeds all three read fields and
  // could not give a total of 50 alone.
  static_cast<CComPort*>(handle_)->timeouts = {0, 0, 50, 0, 0};
  char buffer[8] = "keep me";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ComPort_Rx(&handle_, buffer));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(45));
  EXPECT_LT(waited, std::chrono::seconds(20)) << "a bound a loaded machine meets, far below no time-out";
}

TEST_F(PtyPair, ABadSettingsTextFailsAndLeavesNothingOpen) {
  EXPECT_FALSE(ComPort_Connect(slave_.c_str(), "9600,Q,8,1", &handle_, 1, 1));
  // A rejected settings text leaves null here, unlike a failed open, which leaves
  // kInvalidPortHandle. The connect that follows can therefore use the same variable.
  EXPECT_EQ(handle_, nullptr);
  EXPECT_TRUE(ComPort_Connect(slave_.c_str(), "baud=38400 parity=n data=8 stop=1", &handle_, 1, 1));
  const termios tio = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B38400));
}

TEST_F(PtyPair, ComNameMapsToTheConfiguredDevice) {
  setenv("FERRO_COM7", slave_.c_str(), 1);
  // EXPECT rather than ASSERT lets the test go on to unsetenv after a failure, so the variable
  // does not reach later tests. The name is resolved while connecting, and Tx works without the
  // variable.
  EXPECT_TRUE(ComPort_Connect("COM7", nullptr, &handle_, 1, 1));
  unsetenv("FERRO_COM7");
  EXPECT_TRUE(ComPort_Tx(&handle_, "hi"));
  EXPECT_EQ(ReadMaster(2), "hi");
}

TEST(ComPort, FailedOpenLeavesTheInvalidHandle) {
  void* handle = nullptr;
  EXPECT_FALSE(ComPort_Connect("/nonexistent/tty", nullptr, &handle, 1, 1));
  EXPECT_EQ(handle, kInvalidPortHandle);
  EXPECT_FALSE(ComPort_Connect("/nonexistent/tty", nullptr, &handle, 1, 1));
  EXPECT_FALSE(ComPort_Disconnect(&handle));
  EXPECT_FALSE(ComPort_Tx(&handle, "x"));
  char buffer[1025];
  EXPECT_FALSE(ComPort_Rx(&handle, buffer));
  // Null and kInvalidPortHandle are different values, and both must be refused.
  void* none = nullptr;
  EXPECT_FALSE(ComPort_Disconnect(&none));
  EXPECT_FALSE(ComPort_Tx(&none, "x"));
}

TEST(ComPort, PortNamesAndTimeOutBytes) {
  // A value in the environment would replace the built-in mapping of COM1. That mapping subtracts
  // one, so COM12 becomes ttyS11, and COM0 has no device.
  unsetenv("FERRO_COM1");
  EXPECT_EQ(ComPortDevice("COM1"), "/dev/ttyS0");
  EXPECT_EQ(ComPortDevice("com12"), "/dev/ttyS11");
  EXPECT_EQ(ComPortDevice("\\\\.\\COM3"), "/dev/ttyS2");
  EXPECT_EQ(ComPortDevice("/dev/ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(ComPortDevice("COM0"), "");
  EXPECT_EQ(ComPortDevice("LPT1"), "");
  EXPECT_EQ(ComPortDevice("COM"), "");

  const ComPortTimeouts zero = TimeoutsFromBytes(0, 0);
  EXPECT_EQ(zero.readInterval + zero.readTotalMultiplier + zero.readTotalConstant + zero.writeTotalMultiplier +
                zero.writeTotalConstant,
            0u);
  // The first byte fills the read fields and the second the write fields. 200 as a signed byte is
  // -56, which widens to 2^32 - 56 = 0xFFFFFFC8.
  const ComPortTimeouts t = TimeoutsFromBytes(20, static_cast<char>(200));
  EXPECT_EQ(t.readInterval, 20u);
  EXPECT_EQ(t.readTotalMultiplier, 20u);
  EXPECT_EQ(t.readTotalConstant, 20u);
  EXPECT_EQ(t.writeTotalMultiplier, 0xFFFFFFC8u);  // widened as a signed byte
  EXPECT_EQ(t.writeTotalConstant, 0xFFFFFFC8u);
}

}  // namespace
}  // namespace tarnel

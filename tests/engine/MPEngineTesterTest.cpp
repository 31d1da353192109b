// Access key and tester-board primitives, and the normal-mode current check,
// against the scripted transport on virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/DriveCommand.h"
#include "engine/EngineFixture.h"
#include "support/ScopedMockTransport.h"
#include "support/TestFacts.h"

using enginetest::EngineFixture;

namespace {

// The two tester-form blocks differ only in their last byte, 01 or 00, which follows the read-back
// argument given to SetAPKeyWithRetry. The tests choose between them by that argument.
const char* kKeyReadBack = "08 F2 71 00 8A 51 0A 5A A5 7E A0 01";
const char* kKeyNoReadBack = "08 F2 71 00 8A 51 0A 5A A5 7E A0 00";
// The bridge form carries the same seven bytes as the tester form, but with 8A at the end of the
// run instead of at its start.
const char* kKeyU2A = "A1 06 00 51 0A 5A A5 7E A0 8A";
const char* kCardDetect = "08 F2 50 00 00 00 00 00 00 00 00 01";
const char* kCardDetectU2A = "A1 1E 2E 00 01";
const char* kUsbPage = "08 F2 A0";
const char* kCardCurrent = "08 F2 50 20 00 00 00 00 00 00 00 01";
// Reading and clearing the maximum differ only in the fifth byte, 00 or 01, so a change to one
// block must leave the other distinct.
const char* kMaxCurrent = "08 F2 50 24 00 00 00 00 00 00 00 01";
const char* kClearCurrent = "08 F2 50 24 01 00 00 00 00 00 00 01";
const char* kFwVersion = "08 F2 50 30 FF 00 00 00 00 00 00 01";
const char* kTesterReset = "08 F2 90 80 00 20";
const char* kDevSlpRelease = "08 F2 50 05 02";

// Builds the 16-byte answer to an access-key send with read-back. Byte 6 decides the outcome: 0x50
// means enabled, while 0x51 makes the key step fail with I_x02.
std::vector<uint8_t> KeyReply(uint8_t status) {
  std::vector<uint8_t> r(16, 0);
  r[1] = 1;
  r[2] = 1;
  r[6] = status;
  return r;
}

// Tester-form card-detect reply.
std::vector<uint8_t> Detect(uint8_t state, uint8_t detect = 1, uint8_t busy = 0) {
  // Byte 5 holds the detect result, byte 7 the busy flag and byte 8 the card state. Bytes 13 and
  // 14, the status word, stay zero unless a test fills them in.
  std::vector<uint8_t> r(16, 0);
  r[5] = detect;
  r[7] = busy;
  r[8] = state;
  return r;
}

// Bridge-form reply (14 bytes, card state in byte 13).
std::vector<uint8_t> DetectU2A(uint8_t state) {
  std::vector<uint8_t> r(14, 0);
  r[0] = 0x09;
  r[1] = 0x0C;
  r[13] = state;
  return r;
}

// Builds the 528-byte tester page. The kind in byte 484 selects the resistance used for current
// conversion. A calibration value counts only behind the four-letter marker at 458 and is stored
// high byte first, so calHi 0x01 and calLo 0x00 mean 0x0100. Without the marker the readings are
// expected uncorrected.
std::vector<uint8_t> Page(uint8_t kind, bool calibrated = false, uint8_t calHi = 0, uint8_t calLo = 0) {
  std::vector<uint8_t> p(528, 0);
  p[484] = kind;
  p[256] = 3;
  const char* name = "SATA3-TST-01";
  // The name takes every second byte from 98 to 120, with zero bytes between the letters. The
  // engine is expected to give back the plain 12 characters as pageName.
  for (int i = 0; i < 12; ++i) p[98 + 2 * i] = static_cast<uint8_t>(name[i]);
  if (calibrated) {
    p[458] = 'T';
    p[459] = 'U';
    p[460] = 'C';
    p[461] = 'R';
    p[462] = calHi;
    p[463] = calLo;
  }
  return p;
}

// Puts a raw reading into the reply high byte first. The offset depends on the command: 10 for the
// card current, 0 for the maximum current.
std::vector<uint8_t> CurrentReply(uint16_t raw, int at) {
  std::vector<uint8_t> r(16, 0);
  r[at] = static_cast<uint8_t>(raw >> 8);
  r[at + 1] = static_cast<uint8_t>(raw & 0xFF);
  return r;
}

// The major number is shown in decimal and the minor by its hex digits: major 10 with minor 0x00
// reads "10.00", and major 3 with minor 0x10 reads "3.10".
std::vector<uint8_t> Version(uint8_t major, uint8_t minor) {
  std::vector<uint8_t> r(16, 0);
  r[8] = major;
  r[9] = minor;
  return r;
}

// Expected current in mA for a raw reading and a resistance in ohms. For 0x0F5C, which is 3932, at
// 100 ohms: 3932 * 0.0763 = 300.01, divided by 100 and by 20, times 1000, gives about 150.01 mA.
// At 200 ohms the result is half of that.
double Ma(uint16_t raw, double r) { return raw * 0.0763 / r / 20.0 * 1000.0; }

const char* kBridgeLink = "/sys/devices/sim/usb1/1-3/host3/block/sdc";

// Gives each test a running engine whose commands are answered by the expectations queued on
// mock_. Members are destroyed in reverse order of declaration, so engine_ goes first and the
// scripted transport outlives it; keep engine_ declared last.
class TesterStepTest : public EngineFixture {
 protected:
  // The base SetUp has to come first, since the bridge mapping and the engine are built on what it
  // prepares. The START section is opened last, so each test begins with a report already in
  // place.
  void SetUp() override {
    EngineFixture::SetUp();
    MapBridge(3, kBridgeLink);
    engine_ = RunEngine();
    engine_->WriteReport("START", true);
  }
  uint64_t Slept() { return clock_->TotalSleptMs(); }
  // Reads the whole report again on each call, so counts add up over a test until a new START
  // section is written. Tests with several failures therefore expect growing numbers.
  size_t Count(const std::string& part) {
    std::string r = Report();
    size_t n = 0;
    for (size_t pos = r.find(part); pos != std::string::npos; pos = r.find(part, pos + 1)) ++n;
    return n;
  }

  testsupport::ScopedMockTransport mock_;
  std::unique_ptr<CMPEngine> engine_;
};

// ---- access key ----

TEST_F(TesterStepTest, AccessKeyOutcomes) {
  // Five refused sends use up all the tries, so a failedSends of 5 stands for a device that never
  // answers, and the answer field is then unused.
  struct Case {
    const char* name;
    bool u2a;
    uint8_t readBack;
    int failedSends;  // sends refused before the answer
    uint8_t answer;   // read-back status of the answering send (0x50 enabled)
    bool ok;
    const char* code;
  } cases[] = {
      {"first try", false, 1, 0, 0x50, true, ""},
      {"two refusals then enabled", false, 1, 2, 0x50, true, ""},
      {"never answered", false, 1, 5, 0, false, "I_x01"},
      {"answered, not enabled", false, 1, 0, 0x51, false, "I_x02"},
      {"no read-back", false, 0, 0, 0, true, ""},
      {"no read-back, never answered", false, 0, 5, 0, false, "I_x01"},
      {"bridge form", true, 1, 1, 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enginetest::UseTransport(*engine_, c.u2a ? TransportMode::U2A : TransportMode::Tester);
    // Writing START again begins the report afresh, which is why the retry lines counted below
    // belong to the current case alone and not to the earlier ones.
    engine_->WriteReport("START", true);
    TestFacts::Result(*engine_).code = "old";
    const char* block = c.u2a ? kKeyU2A : (c.readBack ? kKeyReadBack : kKeyNoReadBack);
    // Queues one more expectation for the same block on each call, because the refused sends and
    // the answering send need separate entries. Only the tester form with read-back receives 16
    // bytes; the other two forms move no data.
    auto expect = [&]() -> plat::MockTransport::Expectation& {
      auto& x = mock_->Expect(block);
      return (c.readBack && !c.u2a) ? x.In(16) : x.NoData();
    };
    if (c.failedSends) expect().Times(c.failedSends).OsError(1117);
    // After five refusals no further send may follow, so no answering expectation is queued for
    // those cases.
    if (c.failedSends < 5) {
      auto& x = expect();
      if (c.readBack && !c.u2a) x.Reply(KeyReply(c.answer));
    }
    uint64_t before = Slept();
    EXPECT_EQ(engine_->SetAPKeyWithRetry(c.readBack, 300), c.ok);
    // Each refused send costs one full delay, the last one included: five refusals at 300 ms make
    // 1500 ms. An answer of 0x51 is not retried, so that case sleeps 0 ms.
    EXPECT_EQ(Slept() - before, 300u * c.failedSends);
    EXPECT_EQ(Count("   Set AP Key retry = "), static_cast<size_t>(c.failedSends));
    // Success leaves the earlier result alone, so the planted "old" must still be there; the
    // method does not clear errors by itself.
    EXPECT_EQ(engine_->Result().code, c.ok ? "old" : c.code);
    EXPECT_EQ(Count("[ Fail ]"), 0u);  // the key step writes no fail report
  }
  // The last case succeeds and does not touch the message, so the text checked here is left over
  // from the case before it, where no send was answered.
  EXPECT_EQ(engine_->Result().message, "Issue Set AP key command Fail.");
}

TEST_F(TesterStepTest, AccessKeyNotEnabledMessage) {
  mock_->Expect(kKeyReadBack).In(16).Reply(KeyReply(0x51));
  EXPECT_FALSE(engine_->SetAPKeyWithRetry(1, 300));
  EXPECT_EQ(engine_->Result().code, "I_x02");
  EXPECT_EQ(engine_->Result().message, "AP-key NOT Enable by Device.");
}

// ---- tester reset ----

TEST_F(TesterStepTest, PowerResetTester) {
  mock_->Expect(kTesterReset).Timeout(30);
  uint64_t before = Slept();
  EXPECT_TRUE(engine_->PowerResetTester(true, false));
  // A plain reset takes 600 ms. The call below takes 2100 ms, the extra 1500 ms coming from one
  // refused send and from the DEVSLP release that the second argument asks for.
  EXPECT_EQ(Slept() - before, 100u + 500u);

  mock_->Expect(kTesterReset).Timeout(30).OsError(1117);
  mock_->Expect(kTesterReset).Timeout(30);
  mock_->Expect(kDevSlpRelease).Timeout(10);
  before = Slept();
  EXPECT_TRUE(engine_->PowerResetTester(true, true));
  EXPECT_EQ(Slept() - before, 1000u + 100u + 500u + 500u);

  // Four refused sends are the limit. With the first argument true, the failure also writes a fail
  // section, which reads the card state once, hence the card-detect expectation.
  mock_->Expect(kTesterReset).Timeout(30).Times(4).OsError(1117);
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(Detect(0x50));
  EXPECT_FALSE(engine_->PowerResetTester(true, false));
  EXPECT_EQ(engine_->Result().code, "T_x03");
  EXPECT_EQ(engine_->Result().message, "Issue Power Reset Tester Command Fail");
  EXPECT_EQ(Count("[ Fail ]  Error Message : Issue Power Reset Tester Command Fail"), 1u);

  // The reset itself succeeds here and the release is refused. One refusal is enough for T_x11, as
  // the release is not sent again. No card-detect is queued, because without a report the card
  // state is not read.
  mock_->Expect(kTesterReset).Timeout(30);
  mock_->Expect(kDevSlpRelease).Timeout(10).OsError(1117);
  EXPECT_FALSE(engine_->PowerResetTester(false, true));
  EXPECT_EQ(engine_->Result().code, "T_x11");
  EXPECT_EQ(engine_->Result().message, "Issue Disable DEVSLP command failed");
  EXPECT_EQ(Count("[ Fail ]"), 1u);  // report false: no second section
}

// ---- card detect and state ----

TEST_F(TesterStepTest, WaitCardDetectStates) {
  // The arguments of Detect are state, detect result and busy flag, in that order. A detect result
  // of 1 counts as present only once busy is 0; 4 and 5 are returned as they are if busy is still
  // set at the last try. Other endings give 0 and T_x07.
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> replies;
    unsigned tries;
    int result;
    const char* message;
  } cases[] = {
      {"present", {Detect(0x50, 1, 0)}, 5, 1, ""},
      {"busy, then present", {Detect(0, 1, 1), Detect(0, 1, 1), Detect(0x50, 1, 0)}, 5, 1, ""},
      {"no device", {Detect(0, 4, 1), Detect(0, 4, 1)}, 2, 4, ""},
      {"polling time-out", {Detect(0, 5, 1)}, 1, 5, ""},
      {"state 4 but finished", {Detect(0, 4, 0)}, 3, 0, "UnKnown Card Detect State"},
      {"still busy with a device", {Detect(0, 1, 1), Detect(0, 1, 1)}, 2, 0, "UnKnown Card Detect State"},
      {"no tries", {}, 0, 0, "UnKnown Card Detect State"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_->SetError("", "");
    // The number of queued replies fixes the number of polls. "state 4 but finished" has one reply
    // for three tries, so the wait must stop at that answer instead of using up its tries.
    for (const auto& r : c.replies) mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(r);
    EXPECT_EQ(engine_->WaitCardDetect(c.tries), c.result);
    EXPECT_EQ(engine_->Result().message, c.message);
    EXPECT_EQ(engine_->Result().code, c.result ? "" : "T_x07");
  }
  // A transport error ends the wait at once: three tries are allowed, but only one command is
  // expected.
  mock_->Expect(kCardDetect).Timeout(10).In(16).OsError(1167);
  EXPECT_EQ(engine_->WaitCardDetect(3), 0);
  EXPECT_EQ(engine_->Result().message, "Issue Card Detect command Fail");
}

TEST_F(TesterStepTest, CardStateInBothReplyForms) {
  std::vector<uint8_t> tester = Detect(0x50);
  // The status word is stored low byte first: 0x34 in byte 13 and 0x12 in byte 14 give 0x1234. The
  // bridge reply keeps its word in bytes 10 and 11 instead.
  tester[13] = 0x34;
  tester[14] = 0x12;
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(tester);
  uint8_t state = 0;
  uint32_t word = 0;
  EXPECT_TRUE(engine_->GetCardState(state, word, true));
  EXPECT_EQ(state, 0x50);
  EXPECT_EQ(word, 0x1234u);

  enginetest::UseTransport(*engine_, TransportMode::U2A);
  std::vector<uint8_t> bridge = DetectU2A(0xD0);
  bridge[10] = 0x78;
  bridge[11] = 0x56;
  mock_->Expect(kCardDetectU2A).In(14).Reply(bridge);
  EXPECT_TRUE(engine_->GetCardState(state, word, true));
  EXPECT_EQ(state, 0xD0);
  EXPECT_EQ(word, 0x5678u);
  enginetest::UseTransport(*engine_, TransportMode::Tester);

  // The third argument decides whether a failed command is recorded. With false the planted "keep"
  // must survive; with true T_x07 replaces it. The method returns false either way.
  engine_->SetError("keep", "keep");
  mock_->Expect(kCardDetect).Timeout(10).In(16).OsError(1167);
  EXPECT_FALSE(engine_->GetCardState(state, word, false));
  EXPECT_EQ(engine_->Result().code, "keep");
  mock_->Expect(kCardDetect).Timeout(10).In(16).OsError(1167);
  EXPECT_FALSE(engine_->GetCardState(state, word, true));
  EXPECT_EQ(engine_->Result().code, "T_x07");
  EXPECT_EQ(engine_->Result().message, "Issue Card Detect command Fail");
}

TEST_F(TesterStepTest, WaitCardPresent) {
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(Detect(0x50));
  EXPECT_TRUE(engine_->WaitCardPresent());

  // State 0xD0 means busy here, so the wait polls on through three of these and ends on the first
  // 0x50.
  mock_->Expect(kCardDetect).Timeout(10).In(16).Times(3).Reply(Detect(0xD0));
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(Detect(0x50));
  EXPECT_TRUE(engine_->WaitCardPresent());

  uint64_t before = Slept();
  // Giving up takes 301 polls and 300 pauses of 100 ms, 30,000 ms of virtual time in all.
  mock_->Expect(kCardDetect).Timeout(10).In(16).Times(301).Reply(Detect(0x00, 4, 1));
  EXPECT_FALSE(engine_->WaitCardPresent());
  EXPECT_EQ(engine_->Result().code, "P_x01");
  EXPECT_EQ(engine_->Result().message, "Card Not Exist or detect Failed(check 300 times).");
  EXPECT_EQ(Slept() - before, 300u * 100u);

  // A transport error is not treated like a busy card: it stops the wait at once and keeps the
  // detect command's own code, T_x07, rather than P_x01.
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(Detect(0xD0));
  mock_->Expect(kCardDetect).Timeout(10).In(16).OsError(1167);
  EXPECT_FALSE(engine_->WaitCardPresent());
  EXPECT_EQ(engine_->Result().code, "T_x07");
}

// ---- ready wait and its remedies ----

struct ReadyStep {
  // Each step stands for one expected command: State for a card-detect poll, Key for an access-key
  // send and Reset for a card power reset.
  enum Kind { State, Key, Reset } kind;
  uint8_t value;  // card state, key answer status, or reset refused (1)
};

// Results are 1 for ready, 0 for given up and 2 for the time limit. On a tester, 0x51 is answered
// by sending the key again, and 0x00 or 0xFF by a card reset, but one call allows a single remedy
// of either kind; a second bad state ends the wait with 0. Toward a bridge no remedy is sent, 0x51
// counts as ready, and a second missing answer gives 0.
TEST_F(TesterStepTest, WaitCardReadyRemedies) {
  struct Case {
    const char* name;
    bool u2a;
    const char* param;
    std::vector<ReadyStep> steps;
    // Each pass takes 300 ms, so a limit of 1.0 s is passed only by the fourth one, at 1.2 s. That
    // is why the cases with that limit list four states.
    double timeoutSec;
    int result;
    const char* code;
    // The fourth byte is the power-on delay: 0x23 is 35, used for this controller when nothing is
    // configured, and 0x14 is the 20 set in param.ini.
    const char* resetBlock;  // expected power-reset block
  } cases[] = {
      {"ready at once", false, "", {{ReadyStep::State, 0x50}}, 10, 1, "", ""},
      {"busy then ready",
       false,
       "",
       {{ReadyStep::State, 0xD0}, {ReadyStep::State, 0xD0}, {ReadyStep::State, 0x50}},
       10,
       1,
       "",
       ""},
      {"0x51: key again, then ready",
       false,
       "",
       {{ReadyStep::State, 0x51}, {ReadyStep::Key, 0x50}, {ReadyStep::State, 0x50}},
       10,
       1,
       "",
       ""},
      {"0x51 twice",
       false,
       "",
       {{ReadyStep::State, 0x51}, {ReadyStep::Key, 0x50}, {ReadyStep::State, 0xD0}, {ReadyStep::State, 0x51}},
       10,
       0,
       "",
       ""},
      {"0x51, key refused", false, "", {{ReadyStep::State, 0x51}, {ReadyStep::Key, 0x51}}, 10, 0, "I_x02", ""},
      {"no answer: card reset, then ready",
       false,
       "",
       {{ReadyStep::State, 0x00}, {ReadyStep::Reset, 0}, {ReadyStep::State, 0x50}},
       10,
       1,
       "",
       "08 F2 85 23 00 00 00 00 01"},
      {"configured reset delay",
       false,
       "[Options]\r\nPowerOn_Delay_3111=20\r\n",
       {{ReadyStep::State, 0xFF}, {ReadyStep::Reset, 0}, {ReadyStep::State, 0x50}},
       10,
       1,
       "",
       "08 F2 85 14 00 00 00 00 01"},
      {"no answer twice",
       false,
       "",
       {{ReadyStep::State, 0x00}, {ReadyStep::Reset, 0}, {ReadyStep::State, 0xFF}},
       10,
       0,
       "",
       "08 F2 85 23 00 00 00 00 01"},
      {"reset refused",
       false,
       "",
       {{ReadyStep::State, 0x00}, {ReadyStep::Reset, 1}},
       10,
       0,
       "T_x02",
       "08 F2 85 23 00 00 00 00 01"},
      {"only one remedy per call",
       false,
       "",
       {{ReadyStep::State, 0x51}, {ReadyStep::Key, 0x50}, {ReadyStep::State, 0x00}},
       10,
       0,
       "",
       ""},
      {"busy past the limit",
       false,
       "",
       {{ReadyStep::State, 0xD0}, {ReadyStep::State, 0xD0}, {ReadyStep::State, 0xD0}, {ReadyStep::State, 0xD0}},
       1.0,
       2,
       "",
       ""},
      {"bridge: 0x51 is ready", true, "", {{ReadyStep::State, 0x51}}, 10, 1, "", ""},
      {"bridge: never resets",
       true,
       "",
       {{ReadyStep::State, 0x00}, {ReadyStep::State, 0xD0}, {ReadyStep::State, 0xFF}},
       10,
       0,
       "",
       ""},
      {"bridge: no answer until the limit",
       true,
       "",
       {{ReadyStep::State, 0x00}, {ReadyStep::State, 0xD0}, {ReadyStep::State, 0xD0}, {ReadyStep::State, 0xD0}},
       1.0,
       2,
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enginetest::UseTransport(*engine_, c.u2a ? TransportMode::U2A : TransportMode::Tester);
    // The file is written anew for every case, so a delay configured by one case cannot carry over
    // into the next. The engine already exists at this point, so it has to pick up the values
    // during the call.
    WriteFile("param.ini", std::string("[Device Info]\r\nControllerType=QX7310\r\n") + c.param);
    engine_->SetError("", "");
    for (const ReadyStep& s : c.steps) {
      if (s.kind == ReadyStep::State) {
        if (c.u2a) mock_->Expect(kCardDetectU2A).In(14).Reply(DetectU2A(s.value));
        else mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(Detect(s.value));
      } else if (s.kind == ReadyStep::Key) {
        mock_->Expect(kKeyReadBack).In(16).Reply(KeyReply(s.value));
      } else {
        auto& x = mock_->Expect(c.resetBlock).Timeout(CDriveCommand::kBoardPowerTimeoutSeconds);
        // A value of 1 on a Reset step makes the power reset fail, which ends the wait with T_x02
        // instead of a further poll.
        if (s.value) x.OsError(1117);
      }
    }
    // No case uses 0xEE as a card state, so the check below proves that the wait stored a state of
    // its own.
    uint8_t state = 0xEE;
    EXPECT_EQ(engine_->WaitCardReady(state, c.timeoutSec), c.result);
    // The caller gets the last card state that was read. If the final step is a Key or Reset, that
    // is the value of the step before it: for "0x51, key refused" it is 0x51. A case that ends
    // with a remedy therefore needs a State step right before it.
    EXPECT_EQ(state,
              c.steps.back().kind == ReadyStep::State ? c.steps.back().value : c.steps[c.steps.size() - 2].value);
    EXPECT_EQ(engine_->Result().code, c.code);
    // Checking inside the loop ties a left-over expectation to the case that queued it, before the
    // next case adds its own.
    EXPECT_TRUE(mock_->Verify());
  }
}

TEST_F(TesterStepTest, WaitCardReadyTimesOnVirtualClock) {
  engine_->m_SupportedController = 0;
  // 300 ms, no answer, card reset (unsupported controller: delay 48, flag 0), 2 s;
  // then 300 ms per busy pass: the 60th busy pass ends at 20.3 s, past 20 s.
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(Detect(0x00));
  mock_->Expect("08 F2 85 30 00 00 00 00 00").Timeout(30);
  // The limit has to be exceeded, not just reached. The first poll and the reset take 2.3 s; 59
  // busy passes add 17.7 s and end at exactly 20.0 s, so one more pass is made.
  mock_->Expect(kCardDetect).Timeout(10).In(16).Times(60).Reply(Detect(0xD0));
  uint8_t state = 0;
  uint64_t before = Slept();
  EXPECT_EQ(engine_->WaitCardReady(state, 20.0), 2);
  EXPECT_EQ(state, 0xD0);
  EXPECT_DOUBLE_EQ(engine_->m_ElapsedSec, 20.3);
  EXPECT_EQ(Slept() - before, 20'300u);
}

TEST_F(TesterStepTest, StopRequestEndsTheReadyWait) {
  CStopRequest stop;
  engine_->SetStopRequest(stop);
  // The request is raised after it was handed to the engine and must still reach it. The card is
  // polled once even so, and the wait then returns 2, the same result as a time-out, although 600
  // s were allowed.
  stop.Request();
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(Detect(0xD0));
  uint8_t state = 0;
  EXPECT_EQ(engine_->WaitCardReady(state, 600.0), 2);
}

// ---- currents ----

TEST(CurrentConversionTest, ResistanceByTesterKind) {
  // Kinds 2, 3 and 4 use 100 ohms; the other values tried, among them 0 and 5, use 200 ohms.
  struct Case {
    uint16_t raw;
    int kind;
    double r;
  } cases[] = {{0x0F5C, 4, 100}, {0x0F5C, 3, 100}, {0x0F5C, 2, 100}, {0x0F5C, 1, 200},
               {0x0F5C, 0, 200}, {0x0F5C, 5, 200}, {0, 4, 100},      {0xFFFE, 1, 200}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(CMPEngine::ConvertCurrentReading(c.raw >> 8, c.raw & 0xFF, c.kind), Ma(c.raw, c.r))
        << c.raw << " kind " << c.kind;
  }
  // Ma repeats the same formula, so this check against a plain number catches an error that both
  // might share.
  EXPECT_NEAR(CMPEngine::ConvertCurrentReading(0x0F, 0x5C, 4), 150.0, 0.01);
}

TEST_F(TesterStepTest, IdleCurrentTakesTheLastOfTenReadings) {
  mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(4));
  // The first nine readings would convert to about 156.26 mA, so the expected 150.01 mA shows that
  // only the tenth counts and that nothing is averaged. Ten readings have nine pauses of 200 ms,
  // 1800 ms in total.
  mock_->Expect(kCardCurrent).Timeout(10).In(16).Times(9).Reply(CurrentReply(0x1000, 10));
  mock_->Expect(kCardCurrent).Timeout(10).In(16).Reply(CurrentReply(0x0F5C, 10));
  double mA = 0;
  uint64_t before = Slept();
  EXPECT_TRUE(engine_->GetIdleCurrent(mA));
  EXPECT_DOUBLE_EQ(mA, Ma(0x0F5C, 100));
  EXPECT_EQ(Slept() - before, 9u * 200u);
}

TEST_F(TesterStepTest, IdleCurrentCalibration) {
  // Calibration reading 0x0044 on a 200-ohm tester converts to about 1.297 mA.
  mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(1, true, 0x00, 0x44));
  mock_->Expect(kCardCurrent).Timeout(10).In(16).Times(10).Reply(CurrentReply(0x2000, 10));
  double mA = 0;
  EXPECT_TRUE(engine_->GetIdleCurrent(mA));
  // The correction subtracts how far the calibration reading lies above 1.3 mA. Here it lies about
  // 0.003 mA below, so the result rises slightly, from about 156.262 to 156.265 mA.
  EXPECT_DOUBLE_EQ(mA, Ma(0x2000, 200) - (Ma(0x44, 200) - 1.3));
  EXPECT_NEAR(mA, Ma(0x2000, 200), 0.01);  // a calibration near 1.3 leaves it nearly unchanged

  // Calibration 0x0100 converts to about 9.77 mA at 100 ohms, which is 8.47 mA above 1.3, so the
  // reading of 150.01 mA comes down to about 141.54 mA.
  mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(4, true, 0x01, 0x00));
  mock_->Expect(kCardCurrent).Timeout(10).In(16).Times(10).Reply(CurrentReply(0x0F5C, 10));
  EXPECT_TRUE(engine_->GetIdleCurrent(mA));
  EXPECT_DOUBLE_EQ(mA, Ma(0x0F5C, 100) - (Ma(0x100, 100) - 1.3));
}

TEST_F(TesterStepTest, IdleCurrentFailuresWriteTheFailReport) {
  struct Case {
    const char* name;
    // Good readings that come before the failing command. A reading of 0xFFFF ends the measurement
    // wherever it appears, even as the first of the ten.
    int goodReadings;
    bool pageFails;
    bool commandFails;
    const char* code;
    const char* message;
  } cases[] = {
      {"page", 0, true, false, "T_I13", "Issue Read USB-Page Command Fail"},
      {"command", 3, false, true, "T_I12", "Issue Get Card Current Command Fail"},
      {"0xFFFF on the last reading", 9, false, false, "T_I11", "un-correct Current value (0xFF)"},
      {"0xFFFF on the first reading", 0, false, false, "T_I11", "un-correct Current value (0xFF)"},
  };
  size_t sections = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pageFails) {
      mock_->Expect(kUsbPage).Timeout(10).In(528).OsError(1167);
    } else {
      mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(4));
      if (c.goodReadings)
        mock_->Expect(kCardCurrent).Timeout(10).In(16).Times(c.goodReadings).Reply(CurrentReply(0x100, 10));
      if (c.commandFails) mock_->Expect(kCardCurrent).Timeout(10).In(16).OsError(1117);
      else mock_->Expect(kCardCurrent).Timeout(10).In(16).Reply(CurrentReply(0xFFFF, 10));
    }
    // Every failure of this method writes a fail section, which reads the card state once more.
    // The report is not restarted between cases, so the section count grows by one each time.
    mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(Detect(0x50));
    double mA = 0;
    EXPECT_FALSE(engine_->GetIdleCurrent(mA));
    EXPECT_EQ(engine_->Result().code, c.code);
    EXPECT_EQ(engine_->Result().message, c.message);
    EXPECT_EQ(Count("[ Fail ]"), ++sections);
  }
}

TEST_F(TesterStepTest, MaxCurrent) {
  mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(1, true, 0x00, 0x44));
  mock_->Expect(kMaxCurrent).Timeout(10).In(16).Reply(CurrentReply(0x3000, 0));
  double mA = 0;
  EXPECT_TRUE(engine_->GetMaxCurrent(mA));
  // The maximum is a single reading, and its correction is taken against 1.25 mA, not the 1.3 mA
  // of the idle current: about 234.39 - 0.05 = 234.35 mA.
  EXPECT_DOUBLE_EQ(mA, Ma(0x3000, 200) - (Ma(0x44, 200) - 1.25));

  // A refused command and a reading of 0xFFFF only set the error here; no fail section is written,
  // so no card-detect is queued. The page read further down does write one when it fails.
  mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(4));
  mock_->Expect(kMaxCurrent).Timeout(10).In(16).OsError(1117);
  EXPECT_FALSE(engine_->GetMaxCurrent(mA));
  EXPECT_EQ(engine_->Result().code, "T_x14");
  EXPECT_EQ(engine_->Result().message, "Issue Get Max Current Command Fail");

  mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(4));
  mock_->Expect(kMaxCurrent).Timeout(10).In(16).Reply(CurrentReply(0xFFFF, 0));
  EXPECT_FALSE(engine_->GetMaxCurrent(mA));
  EXPECT_EQ(engine_->Result().code, "T_x15");
  EXPECT_EQ(engine_->Result().message, "Don't Get correct Current value from A/D circuit.");
  EXPECT_EQ(Count("[ Fail ]"), 0u);

  mock_->Expect(kUsbPage).Timeout(10).In(528).OsError(1167);
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(Detect(0x50));
  EXPECT_FALSE(engine_->GetMaxCurrent(mA));
  EXPECT_EQ(engine_->Result().code, "T_I13");
  EXPECT_EQ(Count("[ Fail ]"), 1u);
}

TEST_F(TesterStepTest, ClearCurrentBufferAndVoltage) {
  mock_->Expect(kClearCurrent).Timeout(10).In(16);
  EXPECT_TRUE(engine_->ClearCurrentBuffer());
  mock_->Expect(kClearCurrent).Timeout(10).In(16).OsError(1117);
  EXPECT_FALSE(engine_->ClearCurrentBuffer());
  EXPECT_EQ(engine_->Result().code, "T_x16");
  EXPECT_EQ(engine_->Result().message, "Issue Clear Current Buffer command Fail");

  enginetest::UseTransport(*engine_, TransportMode::U2A);
  EXPECT_TRUE(engine_->ClearCurrentBuffer());  // nothing sent toward a bridge
  enginetest::UseTransport(*engine_, TransportMode::Tester);

  // The voltage argument goes into the fifth byte of the block: 3 becomes 03 and 53 becomes 35 in
  // hex.
  mock_->Expect("08 F2 50 18 03 00 00 00 00 00 00 01").Timeout(10).In(16);
  EXPECT_TRUE(engine_->AdjustCardVoltage(3));
  std::vector<uint8_t> refused(16, 0);
  // A nonzero byte 11 is a refusal by the board. The transfer itself succeeds, so the engine has
  // to look into the reply to notice it.
  refused[11] = 1;
  mock_->Expect("08 F2 50 18 35 00 00 00 00 00 00 01").Timeout(10).In(16).Reply(refused);
  EXPECT_FALSE(engine_->AdjustCardVoltage(53));
  EXPECT_EQ(engine_->Result().code, "T_x05");
  EXPECT_EQ(engine_->Result().message, "Issue Adjust Card Voltage command Fail");
  // The previous call left T_x05 as well, so the error is cleared first; otherwise the last check
  // could pass on the old code.
  engine_->ClearError();
  EXPECT_FALSE(engine_->AdjustCardVoltage(-1));  // nothing sent
  EXPECT_EQ(engine_->Result().code, "T_x05");
}

// ---- tester firmware version and page ----

TEST_F(TesterStepTest, TesterVersionCheck) {
  // The required version depends on the tester kind: for kind 4, 3.08 passes and 3.07 does not;
  // for kind 3, 1.33 passes and 1.32 does not. The major number is compared first, so 10.00 passes
  // for kind 4. With skip set, even 0.00 is accepted.
  struct Case {
    uint8_t kind;
    uint8_t major, minor;
    bool skip;
    bool ok;
    const char* text;
  } cases[] = {
      {4, 3, 0x08, false, true, "3.08"}, {4, 3, 0x07, false, false, "3.07"}, {4, 10, 0x00, false, true, "10.00"},
      {4, 3, 0x10, false, true, "3.10"}, {3, 1, 0x33, false, true, "1.33"},  {3, 1, 0x32, false, false, "1.32"},
      {1, 2, 0x00, false, true, "2.00"}, {1, 0, 0x00, true, true, "0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // One check reads the page both before and after the version command, so a test has to queue
    // the page twice.
    mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(c.kind));
    mock_->Expect(kFwVersion).Timeout(10).In(16).Reply(Version(c.major, c.minor));
    mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(c.kind));
    EXPECT_EQ(engine_->CheckTesterVersion(c.skip), c.ok);
    EXPECT_EQ(engine_->Slot().board.type, c.kind);
    EXPECT_EQ(engine_->Slot().board.fwVersion, c.text);
    EXPECT_EQ(engine_->Slot().board.pageName, "SATA3-TST-01");
  }
  EXPECT_EQ(Count("[ Fail ]"), 0u);

  // A failed version read shows "0.00".
  mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(4));
  // The reply holds 3.08, which would pass for kind 4, but the transfer fails. The check must
  // therefore fail and not use the bytes that came with the error.
  mock_->Expect(kFwVersion).Timeout(10).In(16).Reply(Version(3, 8)).OsError(1117);
  mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(4));
  EXPECT_FALSE(engine_->CheckTesterVersion(false));
  EXPECT_EQ(engine_->Slot().board.fwVersion, "0.00");

  // Skipping the version check does not excuse a failed page read: it still ends with T_A13 and a
  // fail section.
  mock_->Expect(kUsbPage).Timeout(10).In(528).OsError(1167);
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(Detect(0x50));
  EXPECT_FALSE(engine_->CheckTesterVersion(true));
  EXPECT_EQ(engine_->Result().code, "T_A13");
  EXPECT_EQ(engine_->Result().message, "issue ReadUSBPage command failed.");
  EXPECT_EQ(Count("[ Fail ]"), 1u);
}

TEST_F(TesterStepTest, ReadTesterPageKeepsUsbGenerationForNewTesters) {
  struct Case {
    uint8_t kind, major, minor;
    int usbGeneration;
  } cases[] = {
      {4, 3, 0x03, 3}, {4, 3, 0x02, 0}, {3, 10, 0x03, 3}, {2, 3, 0x10, 0}, {4, 2, 0x10, 0},
  };
  for (const Case& c : cases) {
    // The field is set back for each case, so that a 3 stored by an earlier case cannot hide a
    // case in which nothing should be kept.
    TestFacts::Slot(*engine_).board.usbGeneration = 0;
    mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(c.kind));
    mock_->Expect(kFwVersion).Timeout(10).In(16).Reply(Version(c.major, c.minor));
    mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(c.kind));
    EXPECT_TRUE(engine_->ReadTesterPage());
    EXPECT_EQ(engine_->Slot().board.type, c.kind);
    EXPECT_EQ(engine_->Slot().board.usbGeneration, c.usbGeneration)
        << int(c.kind) << " " << int(c.major) << "." << int(c.minor);
  }
  mock_->Expect(kUsbPage).Timeout(10).In(528).OsError(1167);
  mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(Detect(0x50));
  EXPECT_FALSE(engine_->ReadTesterPage());
  EXPECT_EQ(engine_->Result().code, "T_A13");
}

// ---- normal-mode current check ----

class CurrentCheckTest : public TesterStepTest {
 protected:
  // Queues one complete good measurement: the page read and ten equal readings. A caller that
  // expects the limit check to fail must queue the card-detect of the fail section itself, after
  // this call.
  void Measure(uint16_t raw, uint8_t kind = 4) {
    mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(kind));
    mock_->Expect(kCardCurrent).Timeout(10).In(16).Times(10).Reply(CurrentReply(raw, 10));
  }
};

TEST_F(CurrentCheckTest, LimitBoundary) {
  // 0xEA60 on a 100-ohm tester converts to exactly 2289.00 mA.
  struct Case {
    int limit;
    bool ok;
  } cases[] = {{2289, true}, {2290, true}, {2288, false}};
  // A current equal to the limit passes; only a higher one fails. With 60000 * 0.0763 / 100 / 20 *
  // 1000 = 2289.00 mA, limits 2289 and 2290 pass and 2288 does not. The failing case is last, so
  // the checks after the loop see its error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    WriteFile("param.ini", "[General Info]\r\nMaxCurrent=" + std::to_string(c.limit) + "\r\n");
    Measure(0xEA60);
    if (!c.ok) mock_->Expect(kCardDetect).Timeout(10).In(16).Reply(Detect(0x50));
    EXPECT_EQ(engine_->CheckNormalModeCurrent(0), c.ok);
  }
  EXPECT_EQ(engine_->Result().code, "M_I16");
  EXPECT_EQ(engine_->Result().message,
            "Device Normal mode Current Over Spec Current, Current= 2289.00 mA (setting= 2288 mA)");
  EXPECT_EQ(Count("   Check Device Normal mode Current= 2289.00 mA \r\n"), 2u);
  EXPECT_EQ(Count("[ Fail ]  Error Message : Device Normal mode Current Over Spec Current"), 1u);
  EXPECT_EQ(ReadFile("3_IdleCurrent.txt"), "2289.00\r\n2289.00\r\n");  // nothing after the failure
}

TEST_F(CurrentCheckTest, DefaultLimitAndOtherLogKinds) {
  WriteFile("param.ini", "");
  Measure(0x0F5C);  // about 150 mA under the default 400
  EXPECT_TRUE(engine_->CheckNormalModeCurrent(0));
  EXPECT_EQ(ReadFile("3_IdleCurrent.txt"), "150.01\r\n");

  // The value is far over the default limit of 400 and still passes, since log kind 1 compares
  // nothing. It goes to a file of its own and adds no check line to the report.
  Measure(0xEA60);  // 2289 mA: only recorded with another log kind
  EXPECT_TRUE(engine_->CheckNormalModeCurrent(1));
  EXPECT_EQ(ReadFile("3_WRCurrent.txt"), "2289.00\r\n");
  EXPECT_EQ(Count("Check Device Normal mode Current"), 1u);
}

TEST_F(CurrentCheckTest, StandByStatisticsOnlyWithBothFlags) {
  engine_->m_StatStandBy = 1;
  // The planted text shows whether the engine wrote a value: it stays while only the statistics
  // flag is set and changes once the station flag is raised too.
  TestFacts::Drive(*engine_).standByCurrentText = "0000";
  Measure(0x0F5C);
  EXPECT_TRUE(engine_->CheckNormalModeCurrent(0));
  EXPECT_EQ(engine_->Drive().standByCurrentText, "0000");
  engine_->m_RdtStationForCurrent = 1;
  Measure(0x0F5C);
  EXPECT_TRUE(engine_->CheckNormalModeCurrent(0));
  EXPECT_EQ(engine_->Drive().standByCurrentText, "150.01");
}

// After a failed write-read test the highest current goes to the results file only
// with the statistics on and the current check's station flag raised, which is
// lowered then; otherwise the board is not asked at all.
TEST_F(CurrentCheckTest, WriteReadCurrentOnlyWithBothFlags) {
  struct Case {
    uint8_t statistics;
    uint8_t station;
    const char* text;
    uint8_t stationAfter;
  } cases[] = {{0, 0, "0000", 0}, {1, 0, "0000", 0}, {0, 1, "0000", 1}, {1, 1, "2289.00", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.statistics) + " " + std::to_string(c.station));
    engine_->m_StatWR = c.statistics;
    engine_->m_RdtStationForCurrent = c.station;
    TestFacts::Drive(*engine_).wrCurrentText = "0000";
    // The board is scripted only when both flags are set, so in the other cases a command sent to
    // it would find no expectation.
    if (c.statistics && c.station) {
      mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(4));
      mock_->Expect(kMaxCurrent).Timeout(10).In(16).Reply(CurrentReply(0xEA60, 0));
    }
    engine_->KeepWriteReadCurrent();
    EXPECT_EQ(engine_->Drive().wrCurrentText, c.text);
    EXPECT_EQ(engine_->m_RdtStationForCurrent, c.stationAfter);
  }
}

TEST_F(CurrentCheckTest, MeasurementFailure) {
  mock_->Expect(kUsbPage).Timeout(10).In(528).Reply(Page(4));
  mock_->Expect(kCardCurrent).Timeout(10).In(16).Reply(CurrentReply(0xFFFF, 10));
  // Two card-detect reads are needed because two fail sections are written: one by GetIdleCurrent
  // and one by the check that called it. No current is logged after such a failure.
  mock_->Expect(kCardDetect).Timeout(10).In(16).Times(2).Reply(Detect(0x50));
  EXPECT_FALSE(engine_->CheckNormalModeCurrent(0));
  EXPECT_EQ(engine_->Result().code, "T_I11");
  EXPECT_EQ(Count("[ Fail ]  Error Message : un-correct Current value (0xFF)"), 2u);
  EXPECT_FALSE(Exists("3_IdleCurrent.txt"));
}

}  // namespace

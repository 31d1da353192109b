// A scripted device transport for tests. Each expected command names the block it
// must receive (the given bytes, the rest of the 16 zero), its data direction and
// length and its time-out, and carries the reply it gives (data copied into the
// caller's buffer, SCSI status, OS error). Commands are taken in script order.
//
//   auto mock = std::make_shared<plat::MockTransport>();
//   mock->Expect("08 F2 71 01 EC 00 01 00 00 00 A0 01").In(512).Reply(identify);
//   mock->Expect("08 F2 50 00").In(16).Status(2);
//   mock->ExpectOpenFailures(10);                  // the next ten opens fail
//   mock->Expect("08 F2 71 00 E7").Times(10).OsError(31);
//   ...
//   EXPECT_TRUE(mock->Verify());                   // nothing left over, nothing unexpected
//
// Defaults of an expectation: no data, time-out 900 s, any path, status 0.
// A command that does not match the next expectation is refused with OS error 1
// (nothing is consumed) and reported as a problem; so are leftover expectations
// and handles never closed (Verify). Problems go to the problem handler (tests
// install one that fails the test, see tests/support/ScopedMockTransport.h).
//
// Per-device scripts for tests that drive several devices from several threads:
// mock->ForPath("\\\\.\\PhysicalDrive3").Expect(...). A device whose own script has
// steps left takes them from there, any other device from the common script.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Transport.h"

namespace plat {

// "08 F2 71 01" -> bytes; blanks and commas between pairs are optional.
// Throws std::invalid_argument on anything else.
std::vector<uint8_t> HexBytes(std::string_view text);
// Bytes -> "08 F2 71 01".
std::string HexText(const uint8_t* data, size_t size);
std::string HexText(const std::vector<uint8_t>& bytes);

struct SentCommand {
  std::string path;
  std::vector<uint8_t> cdb;  // all 16 bytes
  uint8_t cdbLength = 16;
  DataDirection direction = DataDirection::None;
  uint32_t length = 0;
  uint32_t timeoutSeconds = 0;
  bool bufferNull = true;
  std::vector<uint8_t> outData;  // copy of the data sent out
  bool matched = false;          // false: refused as unexpected
  std::string Describe() const;
};

class MockTransport : public IDeviceTransport {
 public:
  class Expectation {
   public:
    // What must arrive.
    Expectation& In(uint32_t length);
    Expectation& Out(uint32_t length);
    Expectation& Out(std::vector<uint8_t> data);  // length and every byte
    Expectation& NoData();
    Expectation& Timeout(uint32_t seconds);
    Expectation& AnyTimeout();
    Expectation& Times(int count);  // the same command and reply `count` times
    // What it answers.
    Expectation& Reply(std::vector<uint8_t> data);  // copied into the buffer, the rest zeroed
    Expectation& Reply(std::string_view hex) { return Reply(HexBytes(hex)); }
    Expectation& Status(uint8_t scsiStatus);
    Expectation& OsError(uint32_t error);
    Expectation& FailWithoutError();  // the request fails, OS error 0
    // With OsError(31): the request may have run (an abort, a reset); without it a
    // 31 stands for a request sent back unstarted, which may be sent again.
    Expectation& Started();
    Expectation& Residual(uint32_t bytes);  // that many bytes of the data phase not moved
    Expectation& Sense(std::vector<uint8_t> sense);
    Expectation& Throw();               // the send throws std::runtime_error
    Expectation& TakesMs(uint32_t ms);  // sleeps on the injectable clock
    Expectation& Do(std::function<void(const ScsiRequest&, ScsiResult&)> action);

   private:
    friend class MockTransport;
    std::vector<uint8_t> cdb_;
    DataDirection direction_ = DataDirection::None;
    uint32_t length_ = 0;
    bool checkOutData_ = false;
    std::vector<uint8_t> outData_;
    bool anyTimeout_ = false;
    uint32_t timeout_ = 900;
    int remaining_ = 1;
    std::vector<uint8_t> reply_;
    bool hasReply_ = false;
    uint8_t status_ = 0;
    uint32_t osError_ = 0;
    bool failWithoutError_ = false;
    bool started_ = false;
    uint32_t residual_ = 0;
    std::vector<uint8_t> sense_;
    bool throw_ = false;
    uint32_t takesMs_ = 0;
    std::function<void(const ScsiRequest&, ScsiResult&)> action_;
  };

  class Script {
   public:
    Expectation& Expect(std::string_view hexCdb);
    Expectation& Expect(std::initializer_list<uint8_t> cdb);
    Expectation& Expect(const uint8_t* cdb, size_t size);
    Expectation& Expect(const std::vector<uint8_t>& cdb) { return Expect(cdb.data(), cdb.size()); }
    // The next `count` opens (in script order) fail with `osError`.
    void ExpectOpenFailures(int count, uint32_t osError = kErrorFileNotFound);

   private:
    friend class MockTransport;
    struct Step {
      bool openFailure = false;
      int remaining = 0;  // open failures left
      uint32_t openError = 0;
      Expectation command;
    };
    explicit Script(std::mutex& mutex) : mutex_(mutex) {}
    std::mutex& mutex_;
    std::deque<Step> steps_;
  };

  MockTransport();
  ~MockTransport() override;

  // The common script.
  Expectation& Expect(std::string_view hexCdb) { return common_.Expect(hexCdb); }
  Expectation& Expect(std::initializer_list<uint8_t> cdb) { return common_.Expect(cdb); }
  Expectation& Expect(const uint8_t* cdb, size_t size) { return common_.Expect(cdb, size); }
  Expectation& Expect(const std::vector<uint8_t>& cdb) { return common_.Expect(cdb); }
  void ExpectOpenFailures(int count, uint32_t osError = kErrorFileNotFound) {
    common_.ExpectOpenFailures(count, osError);
  }
  // The script of one device path.
  Script& ForPath(const std::string& path);

  // Every open of `path` fails with `osError` until AllowOpen(path).
  void FailOpen(const std::string& path, uint32_t osError = kErrorFileNotFound);
  void AllowOpen(const std::string& path);

  // Answers of the storage queries (unknown paths fail with 2).
  void SetDeviceNumber(const std::string& path, uint32_t number);
  void SetGeometry(const std::string& path, const DiskGeometry& geometry);

  // What happened.
  std::vector<SentCommand> Sent() const;
  std::vector<std::string> OpenAttempts() const;  // every path asked for, in order
  int DismountCount() const;
  int OpenHandleCount() const;

  // Problems so far (unexpected commands, bad replies); Verify adds leftover
  // expectations and unclosed handles and returns true when there are none.
  std::vector<std::string> Problems() const;
  bool Verify();
  // Called for each new problem (default: printed to stderr).
  void SetProblemHandler(std::function<void(const std::string&)> handler);

  // IDeviceTransport
  std::unique_ptr<IDeviceHandle> Open(const std::string& path, uint32_t& osError) override;
  bool QueryDeviceNumber(const std::string& path, uint32_t& number, uint32_t& osError) override;
  bool QueryGeometry(const std::string& path, DiskGeometry& geometry, uint32_t& osError) override;

 private:
  class Handle;
  friend class Handle;
  ScsiResult Send(const std::string& path, const ScsiRequest& request);
  Script& ScriptFor(const std::string& path);  // mutex held
  void Report(const std::string& problem);     // mutex held

  mutable std::mutex mutex_;
  Script common_;
  std::map<std::string, std::unique_ptr<Script>> perPath_;
  std::map<std::string, uint32_t> failingPaths_;
  std::map<std::string, uint32_t> deviceNumbers_;
  std::map<std::string, DiskGeometry> geometries_;
  std::vector<SentCommand> sent_;
  std::vector<std::string> openAttempts_;
  std::vector<std::string> problems_;
  std::function<void(const std::string&)> handler_;
  int dismounts_ = 0;
  std::shared_ptr<int> liveHandles_;
};

}  // namespace plat

// The device-library holder: loading, the two messages, one load per process,
// shutdown. The built libraries are copied to where the holder looks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "device/DeviceLibrary.h"
#include "support/RecordingMessageSink.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedCurrentDir;
using testsupport::ScopedEnv;
using testsupport::ScopedMessageSink;
using testsupport::TempDir;

// The holder is process-wide, so it is reset before and after each test; otherwise one test's
// library or shutdown would decide the next one's result. dir_ is declared before cwd_ because
// cwd_ is built from its path, and it is destroyed after cwd_ for the same reason.
class DeviceLibrary : public ::testing::Test {
 protected:
  DeviceLibrary() : cwd_(dir_.path()) { ResetDeviceLibraryForTest(); }
  ~DeviceLibrary() override { ResetDeviceLibraryForTest(); }

  // The copy lands below the current directory, which cwd_ has set to dir_. It has to be made
  // before the first acquisition, because a holder that exists does not load again.
  void Install(const char* builtLibrary) {
    fs::create_directories(dir_.file("Configuration/System"));
    fs::copy_file(builtLibrary, dir_.file("Configuration/System/libTarnel.so"), fs::copy_options::overwrite_existing);
  }

  TempDir dir_;
  ScopedCurrentDir cwd_;
  ScopedMessageSink messages_;
};

// A failed load still yields a usable holder with both fields null. Two acquisitions give one
// message, so the failure is neither retried nor reported again.
TEST_F(DeviceLibrary, MissingLibraryShowsOneMessageAndKeepsTheHolder) {
  CDeviceLibrary* holder = AcquireDeviceLibrary();
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder, g_pDeviceLibrary);
  EXPECT_EQ(holder->ghDLL_Tarnel, nullptr);
  EXPECT_EQ(holder->gLib_ListQxDevice, nullptr);
  EXPECT_EQ(AcquireDeviceLibrary(), holder);
  ASSERT_EQ(messages_->Count(), 1u);
  EXPECT_EQ(messages_->Shown()[0].text, "ghDLL_Tarnel is NULL");
}

// A missing entry point is a different failure from a missing file: the library handle is kept,
// only the function pointer is null, and the message names that pointer.
TEST_F(DeviceLibrary, LibraryWithoutTheEntryPointStaysLoaded) {
  Install(FERRO_TEST_TARNEL_WITHOUT_ENTRY_SO);
  CDeviceLibrary* holder = AcquireDeviceLibrary();
  ASSERT_NE(holder, nullptr);
  EXPECT_NE(holder->ghDLL_Tarnel, nullptr);
  EXPECT_EQ(holder->gLib_ListQxDevice, nullptr);
  ASSERT_EQ(messages_->Count(), 1u);
  EXPECT_EQ(messages_->Shown()[0].text, "gLib_ListQxDevice is NULL");
  EXPECT_EQ(AcquireDeviceLibrary(), holder);
  EXPECT_NE(holder->ghDLL_Tarnel, nullptr);
  EXPECT_EQ(messages_->Count(), 1u);
}

TEST_F(DeviceLibrary, TheEntryPointListsThePorts) {
  Install(FERRO_TEST_TARNEL_SO);
  // A bus with one root hub of three empty ports.
  const std::string usb1 = dir_.file("sys/devices/pci0000:00/0000:00:14.0/usb1");
  fs::create_directories(usb1);
  dir_.write("sys/devices/pci0000:00/0000:00:14.0/usb1/maxchild", "3\n");
  fs::create_directories(dir_.file("sys/bus/usb/devices"));
  // The link target is relative to sys/bus/usb/devices, so three steps up reach sys before the
  // path goes down into devices.
  fs::create_directory_symlink("../../../devices/pci0000:00/0000:00:14.0/usb1", dir_.file("sys/bus/usb/devices/usb1"));
  ScopedEnv root("FERRO_SYSFSROOT", dir_.file("sys"));

  CDeviceLibrary* holder = AcquireDeviceLibrary();
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(holder->gLib_ListQxDevice, nullptr);
  EXPECT_EQ(messages_->Count(), 0u);
  auto record = std::make_unique<ROOT_Device>();
  // The 0xEE fill makes the later zero in mapCount a value that the call wrote, not one left over
  // from allocation.
  std::memset(record.get(), 0xEE, sizeof(ROOT_Device));
  holder->gLib_ListQxDevice(record.get());
  EXPECT_EQ(record->portCount, 3u);
  // The third port of bus 1 is named by bus and port together, "13".
  EXPECT_STREQ(record->ports[2].name, "13");
  EXPECT_EQ(record->mapCount, 0u);

  // A second acquisition does not load again: the file is gone, the holder still works.
  fs::remove(dir_.file("Configuration/System/libTarnel.so"));
  EXPECT_EQ(AcquireDeviceLibrary(), holder);
  holder->gLib_ListQxDevice(record.get());
  EXPECT_EQ(record->portCount, 3u);
  EXPECT_EQ(messages_->Count(), 0u);
}

// The result of Unload tells whether a library was there to release: true the first time, false
// once the fields are null.
TEST_F(DeviceLibrary, UnloadClearsBothFields) {
  Install(FERRO_TEST_TARNEL_SO);
  CDeviceLibrary* holder = AcquireDeviceLibrary();
  ASSERT_NE(holder->ghDLL_Tarnel, nullptr);
  EXPECT_TRUE(holder->Unload());
  EXPECT_EQ(holder->ghDLL_Tarnel, nullptr);
  EXPECT_EQ(holder->gLib_ListQxDevice, nullptr);
  EXPECT_FALSE(holder->Unload());
}

// The library is installed and the first acquisition works, so the null after the shutdown comes
// from the shutdown and not from a failed load.
TEST_F(DeviceLibrary, AfterShutdownNoHolderIsMadeAgain) {
  Install(FERRO_TEST_TARNEL_SO);
  ASSERT_NE(AcquireDeviceLibrary(), nullptr);
  ShutdownDeviceLibrary();
  EXPECT_EQ(g_pDeviceLibrary, nullptr);
  EXPECT_EQ(AcquireDeviceLibrary(), nullptr);
  ShutdownDeviceLibrary();  // twice is harmless
}

// Deleting the holder directly has the same lasting effect as ShutdownDeviceLibrary: the global
// pointer is cleared and a later acquisition gives null. The fixture's reset lifts that state for
// the next test.
TEST_F(DeviceLibrary, DeletingTheHolderClearsTheProcessWidePointer) {
  CDeviceLibrary* holder = AcquireDeviceLibrary();
  ASSERT_NE(holder, nullptr);
  delete holder;
  EXPECT_EQ(g_pDeviceLibrary, nullptr);
  EXPECT_EQ(AcquireDeviceLibrary(), nullptr);
}

}  // namespace

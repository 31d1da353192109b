// The simulated line's disks are named as this PC's disks are ("sdb"), but the
// volume lock of a simulated station must never see, unmount or open a file
// system of this PC: the simulated transport gives it an empty mount table and a
// device folder of its own, unless the platform settings name them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/DriveNumbering.h"
#include "platform/TransportRegistry.h"
#include "platform/VolumeLock.h"
#include "platform/VolumeTable.h"
#include "sim/SimLine.h"
#include "sim/SimTransportFactory.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

TEST(SimFactoryVolumeTest, ASimulatedDiskNeverReachesThisPcsMountsOrDevices) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  testsupport::ScopedEnv scenario("FERRO_SIMSCENARIO", "healthy-8");
  testsupport::ScopedEnv transport("FERRO_TRANSPORT", "sim");
  testsupport::ScopedEnv sysfs("FERRO_SYSFSROOT", dir.file("sys"));
  // As the program and the line runner start: neither is named (this PC's
  // /proc/self/mountinfo and /dev are the defaults).
  testsupport::ScopedEnv mounts("FERRO_MOUNTTABLE", std::nullopt);
  testsupport::ScopedEnv dev("FERRO_DEVROOT", std::nullopt);
  ASSERT_FALSE(plat::ReadMountTable(plat::ConfiguredMountTable()).empty()) << "this process has mounts of its own";
  sim::RegisterSimTransport();
  ASSERT_TRUE(plat::InstallConfiguredTransport());
  const auto line = sim::ActiveSimLine();
  ASSERT_NE(line, nullptr);

  EXPECT_TRUE(plat::ReadMountTable(plat::ConfiguredMountTable()).empty());
  EXPECT_FALSE(std::filesystem::exists(plat::ConfiguredDevRoot())) << plat::ConfiguredDevRoot();
  for (int slot : {1, 8}) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    const std::string disk = line->Slot(slot).DiskName();
    EXPECT_TRUE(plat::ListDiskVolumes(plat::ConfiguredSysfsRoot(), plat::ConfiguredDevRoot(), disk,
                                      plat::ReadMountTable(plat::ConfiguredMountTable()))
                    .empty());
    plat::DiskVolumeLock lock;
    EXPECT_FALSE(lock.Lock(disk));
    EXPECT_FALSE(lock.IsHeld());
  }
  plat::SetTransport(nullptr);

  // Named settings are kept as they are.
  testsupport::ScopedEnv named("FERRO_MOUNTTABLE", dir.file("mountinfo"));
  ASSERT_TRUE(plat::InstallConfiguredTransport());
  EXPECT_EQ(plat::ConfiguredMountTable(), dir.file("mountinfo"));
  plat::SetTransport(nullptr);
}

}  // namespace

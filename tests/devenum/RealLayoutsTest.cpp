// The enumeration library and the drive numbering on trees shaped like real PCs:
// each dump of the port table, the mapping and the numbered disks must equal its
// golden text (layouts/<name>.txt). FERRO_UPDATE_GOLDEN=1 rewrites the texts
// instead; read the difference before checking it in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "devenum/RootDevice.h"
#include "devenum/TarnelExports.h"
#include "devenum/layouts/RealLayouts.h"
#include "platform/DiskLink.h"
#include "platform/DriveNumbering.h"
#include "platform/SysfsDisk.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "sysfstree/SysfsTreeWriter.h"

namespace tarnel {
namespace {

std::string WithoutRoot(std::string text, const std::string& root) {
  for (size_t at = text.find(root); at != std::string::npos; at = text.find(root, at)) {
    text.replace(at, root.size(), "<root>");
  }
  return text;
}

// The port table and mapping that ListQxDevice gives, then every numbered disk
// with its generic node and the port whose link names it.
std::string Dump(const std::string& root) {
  testsupport::ScopedEnv env("FERRO_SYSFSROOT", root);
  auto record = std::make_unique<ROOT_Device>();
  ListQxDevice(record.get());

  std::ostringstream out;
  out << "ports " << record->portCount << ", mapped " << record->mapCount << ", disks " << record->diskCount << "\n";
  for (uint32_t i = 0; i < record->portCount && i < kRootMaxPorts; ++i) {
    const ROOT_PortEntry& port = record->ports[i];
    out << "port " << port.name;
    if (port.isHub) {
      out << " hub";
    } else if (port.massStorage) {
      out << " storage " << (port.link[0] ? port.link : "(no disk)");
    } else {
      out << " -";
    }
    out << "\n";
  }
  for (uint32_t i = 0; i < record->mapCount && i < kRootMaxPorts; ++i) {
    out << "map " << record->map[i].name << " " << record->map[i].link << "\n";
  }
  const std::vector<plat::SystemDisk> disks = plat::ListSystemDisks(root);
  for (size_t n = 0; n < disks.size(); ++n) {
    const std::string sg = plat::ScsiGenericNameOf(root + "/block/" + disks[n].name);
    out << "drive " << n << " " << disks[n].name << " " << (sg.empty() ? "-" : sg);
    for (uint32_t i = 0; i < record->mapCount && i < kRootMaxPorts; ++i) {
      if (plat::DiskLinkDiskName(record->map[i].link) == disks[n].name) out << " port " << record->map[i].name;
    }
    out << "\n";
  }
  return WithoutRoot(out.str(), root);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(RealLayouts, PortTableAndDriveNumbersMatchTheGoldenDumps) {
  const bool update = std::getenv("FERRO_UPDATE_GOLDEN") != nullptr;
  for (const testing::RealLayout& layout : testing::RealLayouts()) {
    testsupport::TempDir dir;
    sysfstree::SysfsTreeWriter writer(dir.path() + "/sys");
    bool ok = false;
    writer.Write(layout.tree, &ok);
    ASSERT_TRUE(ok) << layout.name;
    const std::string dump = Dump(writer.Root());
    const std::string golden = std::string(FERRO_SOURCE_DIR) + "/tests/devenum/layouts/" + layout.name + ".txt";
    if (update) {
      std::ofstream(golden, std::ios::binary | std::ios::trunc) << dump;
      continue;
    }
    EXPECT_EQ(dump, ReadFile(golden)) << layout.name;
  }
}

}  // namespace
}  // namespace tarnel

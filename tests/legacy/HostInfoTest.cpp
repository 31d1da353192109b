/*
 * Checks the facts the legacy pages show about the host: network adapter, system name, processor
 * text and running processes. Adapter tests build a scratch sysfs tree and hand over its root,
 * directly or through an environment variable, so the machine's own adapters play no part. The
 * processor and process tests use the real machine, comparing with CPUID registers and with a
 * child process started for the purpose.
 */
#include "legacy/HostInfo.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "platform/NetAdapterInfo.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

// POSIX leaves it to the program to declare this; the spawned child is given the test's own
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace legacy;

// A scratch sysfs tree with network adapters.
class NetTree {
 public:
  // Writes the attribute files with the trailing newline that sysfs has. An adapter counts as
  // physical when it has a "device" entry.
  void Add(const std::string& name, const std::string& mac, int type, int index, bool physical) {
    const std::string base = "class/net/" + name + "/";
    dir_.write(base + "address", mac + "\n");
    dir_.write(base + "type", std::to_string(type) + "\n");
    dir_.write(base + "ifindex", std::to_string(index) + "\n");
    if (physical) fs::create_directories(dir_.file(base + "device"));
  }
  const std::string& root() const { return dir_.path(); }

 private:
  testsupport::TempDir dir_;
};

TEST(NetAdapter, FirstPhysicalAdapterByIndexGivesTheMac) {
  NetTree tree;
  tree.Add("lo", "00:00:00:00:00:00", 772, 1, false);
  tree.Add("veth0", "aa:bb:cc:dd:ee:01", 1, 2, false);  // virtual, lower index
  tree.Add("eth1", "02:fc:00:00:00:09", 1, 7, true);
  // Index 4 beats eth1's 7. The lower indexes lose for other reasons: veth0 is virtual and eth2
  // has an all-zero address.
  tree.Add("eth0", "02:fc:00:00:00:01", 1, 4, true);
  tree.Add("eth2", "00:00:00:00:00:00", 1, 3, true);  // no address
  EXPECT_EQ(CNetAdapterInfo(tree.root()).GetMacAddress(), "02:FC:00:00:00:01");
  EXPECT_EQ(CNetAdapterInfo(tree.root()).GetAdapterName(), "eth0");

  // With no physical adapter a virtual one is taken, again by lowest index: veth0 with 2 before
  // br0 with 5.
  NetTree virtualOnly;
  virtualOnly.Add("lo", "00:00:00:00:00:00", 772, 1, false);
  virtualOnly.Add("br0", "aa:bb:cc:dd:ee:02", 1, 5, false);
  virtualOnly.Add("veth0", "aa:bb:cc:dd:ee:01", 1, 2, false);
  EXPECT_EQ(CNetAdapterInfo(virtualOnly.root()).GetMacAddress(), "AA:BB:CC:DD:EE:01");

  // The loopback adapter is never a fallback, so the texts come back empty.
  NetTree none;
  none.Add("lo", "00:00:00:00:00:00", 772, 1, false);
  EXPECT_EQ(CNetAdapterInfo(none.root()).GetMacAddress(), "");
  EXPECT_EQ(CNetAdapterInfo(none.root()).GetIpAddressList(), "");
}

TEST(NetAdapter, PageTextsDropTheColons) {
  NetTree tree;
  tree.Add("eth0", "02:fc:0a:00:00:01", 1, 2, true);
  // GetMacAddressText takes no root, so the variable leads it to the tree and must stay set during
  // the call.
  testsupport::ScopedEnv root("FERRO_SYSFSROOT", tree.root());
  EXPECT_EQ(GetMacAddressText(), "02FC0A000001");
}

TEST(HostFacts, OsNameFromOsRelease) {
  EXPECT_EQ(OsReleasePrettyName("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(OsReleasePrettyName("PRETTY_NAME=Plain\n"), "Plain");
  EXPECT_EQ(OsReleasePrettyName("PRETTY_NAME='Quoted'\n"), "Quoted");
  EXPECT_EQ(OsReleasePrettyName("NAME=x\n"), "");
  const int before = g_nOsVersionIndex = 3;
  EXPECT_FALSE(GetOsVersionName().empty());
  EXPECT_EQ(g_nOsVersionIndex, before) << "no Windows version, so the index keeps its value";
}

TEST(HostFacts, CpuBrandIsTheProcessorsText) {
  uint32_t regs[4] = {1, 2, 3, 4};
  CpuId(0x80000000u, 0, regs);
  // Leaf 0x80000000 reports the highest extended leaf. The brand text needs 0x80000002 to
  // 0x80000004, so a maximum of 0x80000003 or less means it is not complete.
  if (regs[0] <= 0x80000003u) {
    EXPECT_EQ(GetCpuBrandString(), "");
    GTEST_SKIP() << "no brand leaves on this processor";
  }
  CpuId(0, 0, nullptr);  // no output block: nothing happens
  const std::string brand = GetCpuBrandString();
  ASSERT_FALSE(brand.empty());
  // Three leaves of four 4-byte registers give at most 48 characters.
  EXPECT_LE(brand.size(), 48u);
  for (char c : brand) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << static_cast<int>(c) << " in " << brand;
  // Leaf 0x80000002 holds the first 16 characters, EAX first.
  CpuId(0x80000002u, 0, regs);
  EXPECT_EQ(brand.substr(0, 4), std::string(reinterpret_cast<const char*>(regs), 4));
}

TEST(HostFacts, ProcessFoundByNameWhateverTheCase) {
  // A copy of a small program under a name of our own, so that no other process
  // can carry it.
  testsupport::TempDir dir;
  const std::string name = "FerroProbe" + std::to_string(::getpid());
  const std::string exe = dir.file(name);
  fs::copy_file("/bin/sleep", exe);
  fs::permissions(exe, fs::perms::owner_all);
  pid_t child = 0;
  // The sleep ends by itself after 30 seconds, should the test stop before it kills the child.
  char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("30"), nullptr};
  // posix_spawn returns an error number rather than -1, so 0 is the only success.
  ASSERT_EQ(::posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, environ), 0);

  std::string mixed = name;
  // Even positions become lower case and odd ones upper, so "FerroProbe" turns into "fErRoPrObE";
  // the digits stay as they are.
  for (size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<char>(std::tolower(mixed[i]));
  for (size_t i = 1; i < mixed.size(); i += 2) mixed[i] = static_cast<char>(std::toupper(mixed[i]));
  EXPECT_EQ(FindProcessIdByName(mixed), static_cast<uint32_t>(child));
  // The whole name must match: one extra letter finds nothing. An empty name and one of 256
  // characters, longer than a Linux file name can be, also give 0.
  EXPECT_EQ(FindProcessIdByName(name + "x"), 0u);
  EXPECT_EQ(FindProcessIdByName(""), 0u);
  EXPECT_EQ(FindProcessIdByName(std::string(256, 'a')), 0u);

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace

// The SG_IO transport's cost for one command on a PC with 32 drives: open the
// drive's SCSI generic node, send one request, close, as the command object does
// around every command. The tree is a written sysfs tree (one system disk and 32
// disks on USB ports), each generic node a stand-in character device without the
// SG_IO request (/dev/null), so the request reaches the kernel and is answered
// there at once: what is measured is the transport's own work. Tester mode opens
// "\\.\PhysicalDrive<N>", bridge mode the disk's link. The baseline makes the same
// system calls on the node directly (open, the request, close).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DeviceChangeWatcher.h"
#include "platform/DeviceThreadSignals.h"
#include "platform/DiskChangeGate.h"
#include "platform/DiskGuard.h"
#include "platform/DiskGuardWatch.h"
#include "platform/DiskLink.h"
#include "platform/SgIoRequest.h"
#include "platform/SgIoTransport.h"
#include "sysfstree/SysfsTreeWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDisks = 32;

std::string DiskName(int i) {
  std::string name = "sd";
  if (i >= 26) name += static_cast<char>('a' + i / 26 - 1);
  name += static_cast<char>('a' + i % 26);
  return name;
}

struct Line {
  std::string sys, dev;
  std::vector<std::string> physicalDrives, links, nodes;
};

const Line& TheLine() {
  static const Line line = [] {
    Line l;
    char tmpl[] = "/tmp/ferro-bench-sysfs-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    l.sys = std::string(tmpl) + "/sys";
    l.dev = std::string(tmpl) + "/dev";
    fs::create_directories(l.sys + "/block");
    fs::create_directories(l.dev);
    sysfstree::SysfsTreeWriter writer(l.sys);
    sysfstree::HostDisk system;
    system.parent = "pci0000:00/nvme/nvme0";
    system.disk.name = "nvme0n1";
    writer.Add(system);
    struct stat null {};
    ::stat("/dev/null", &null);
    for (int i = 0; i < kDisks; ++i) {
      sysfstree::HostDisk disk;
      std::string port = "1-" + std::to_string(i + 1);
      std::string host = std::to_string(10 + i);
      disk.parent = "pci0000:00/0000:00:14.0/usb1/" + port + "/" + port + ":1.0/host" + host + "/target" + host +
                    ":0:0/" + host + ":0:0:0";
      disk.disk.name = DiskName(i);
      disk.disk.sg = "sg" + std::to_string(i + 1);
      std::string block = writer.Add(disk);
      std::ofstream(block + "/device/scsi_generic/" + disk.disk.sg + "/dev")
          << major(null.st_rdev) << ":" << minor(null.st_rdev) << "\n";
      fs::create_symlink("/dev/null", l.dev + "/" + disk.disk.sg);
      l.physicalDrives.push_back("\\\\.\\PhysicalDrive" + std::to_string(i + 1));
      l.links.push_back(plat::DiskLinkForDisk(l.sys, disk.disk.name));
      l.nodes.push_back(l.dev + "/" + disk.disk.sg);
    }
    return l;
  }();
  return line;
}

// The check that a disk holds none of the PC's file systems reads the mount table,
// and its cost grows with the table (this machine's is long). Modes 0-2 give it a
// PC with nothing mounted, so that the figure is the finding and opening of the
// disk; modes 3 and 4 check against this PC's own tables and folders.
void UseGuardFacts(bool thePcs) {
  if (!thePcs) {
    plat::SwapDiskGuardFactsSource([] {
      plat::DiskGuardFacts facts;
      facts.keepPaths = {"/"};
      return facts;
    });
  } else {
    plat::SwapDiskGuardFactsSource(nullptr);
  }
}

plat::ScsiRequest Identify(uint8_t* buffer) {
  plat::ScsiRequest request;
  const uint8_t cdb[] = {0xA1, 0x08, 0x0E, 0x00, 0x01, 0x00, 0x00, 0x00, 0xA0, 0xEC, 0, 0, 0, 0, 0, 0};
  std::memcpy(request.cdb, cdb, sizeof cdb);
  request.direction = plat::DataDirection::In;
  request.data = buffer;
  request.length = 512;
  request.timeoutSeconds = 10;
  return request;
}

// A source of device changes on which nothing happens.
class QuietLine : public plat::IDeviceChangeSource {
 public:
  bool WaitEvent(uint32_t, plat::DeviceChangeEvent&) override { return false; }
};

// Mode 0: tester mode (drive numbers), looked up at every open (no device-change
// source); 1: bridge mode (disk links); 2: tester mode keeping each drive number's
// disk (a device-change source that reports nothing). With this PC's mount table,
// swap table and folders: 3, as 2 with every open checked against them afresh;
// 4, as 2 keeping each disk's verdict (the watch of the PC's tables); 5, as 4
// with the kernel's gate (DiskChangeGate.h), so that an open between two changes
// takes everything from the drive's last checked open; 6, bridge mode with the
// kernel's gate.
void BM_SgIoCommand(benchmark::State& state) {
  const Line& line = TheLine();
  static plat::SgIoTransport lookingUp(plat::SgIoOptions{line.sys, line.dev});
  static plat::SgIoTransport keeping(plat::SgIoOptions{line.sys, line.dev, std::make_shared<QuietLine>()});
  static plat::SgIoTransport keepingVerdicts(
      plat::SgIoOptions{line.sys, line.dev, std::make_shared<QuietLine>(), plat::MakeDiskGuardChangeWatch()});
  static plat::SgIoTransport settling(plat::SgIoOptions{line.sys, line.dev, std::make_shared<QuietLine>(),
                                                        plat::MakeDiskGuardChangeWatch(),
                                                        plat::MakeKernelDiskChangeGate()});
  const int64_t mode = state.range(0);
  plat::SgIoTransport& transport = mode >= 5 ? settling : mode == 4 ? keepingVerdicts : mode >= 2 ? keeping : lookingUp;
  const auto& paths = mode == 1 || mode == 6 ? line.links : line.physicalDrives;
  if (state.thread_index() == 0) {  // before any thread starts its loop
    UseGuardFacts(mode >= 3);
    // What is kept is worked out at the first open of each drive (and again after
    // a change): the figure is the open in between.
    for (const std::string& path : paths) {
      uint32_t error = 0;
      transport.Open(path, error);
    }
  }
  const plat::DeviceWorkSignals signals;  // as a slot's worker
  uint8_t buffer[512];
  size_t i = static_cast<size_t>(state.thread_index());
  for (auto _ : state) {
    uint32_t error = 0;
    auto handle = transport.Open(paths[i++ % paths.size()], error);
    if (!handle) {
      state.SkipWithError("open failed");
      break;
    }
    benchmark::DoNotOptimize(handle->Send(Identify(buffer)));
  }
}
BENCHMARK(BM_SgIoCommand)->ArgName("mode")->DenseRange(0, 6)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

void BM_SgIoCommand_Baseline(benchmark::State& state) {
  const Line& line = TheLine();
  uint8_t buffer[512];
  uint8_t sense[plat::kSgSenseSize];
  size_t i = static_cast<size_t>(state.thread_index());
  for (auto _ : state) {
    int fd = ::open(line.nodes[i++ % line.nodes.size()].c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    plat::ScsiRequest request = Identify(buffer);
    sg_io_hdr_t header;
    plat::BuildSgIoHeader(request, sense, header);
    benchmark::DoNotOptimize(::ioctl(fd, SG_IO, &header));
    ::close(fd);
  }
}
BENCHMARK(BM_SgIoCommand_Baseline)
    ->ArgName("mode")
    ->DenseRange(0, 6)
    ->Threads(1)
    ->Threads(8)
    ->Threads(32)
    ->UseRealTime();

}  // namespace

namespace {

// For counting system calls from outside (scripts/count-sgio-syscalls.sh runs this
// under strace with two numbers of opens; the difference over the difference of
// the opens is what one open costs, setting up and the framework's own calls cut
// out). Kind 0: tester mode with the kernel's gate (mode 5 above); 1: bridge mode
// with it (mode 6); 2: the bare open, request and close of the baseline.
void BM_SgIoCalls(benchmark::State& state) {
  const Line& line = TheLine();
  static plat::SgIoTransport settling(plat::SgIoOptions{line.sys, line.dev, std::make_shared<QuietLine>(),
                                                        plat::MakeDiskGuardChangeWatch(),
                                                        plat::MakeKernelDiskChangeGate()});
  UseGuardFacts(true);
  const int64_t kind = state.range(0), opens = state.range(1);
  const plat::DeviceWorkSignals signals;  // as a slot's worker
  const auto& paths = kind == 1 ? line.links : kind == 0 ? line.physicalDrives : line.nodes;
  uint8_t buffer[512];
  uint8_t sense[plat::kSgSenseSize];
  for (const std::string& path : paths) {  // the first, checked, open of each
    uint32_t error = 0;
    if (kind != 2) settling.Open(path, error);
  }
  for (auto _ : state) {
    for (int64_t i = 0; i < opens; ++i) {
      const std::string& path = paths[static_cast<size_t>(i) % paths.size()];
      if (kind == 2) {
        int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        plat::ScsiRequest request = Identify(buffer);
        sg_io_hdr_t header;
        plat::BuildSgIoHeader(request, sense, header);
        benchmark::DoNotOptimize(::ioctl(fd, SG_IO, &header));
        ::close(fd);
        continue;
      }
      uint32_t error = 0;
      auto handle = settling.Open(path, error);
      if (!handle) {
        state.SkipWithError("open failed");
        return;
      }
      benchmark::DoNotOptimize(handle->Send(Identify(buffer)));
    }
  }
}
BENCHMARK(BM_SgIoCalls)->ArgNames({"kind", "opens"})->ArgsProduct({{0, 1, 2}, {1000, 11000}})->Iterations(1);

}  // namespace

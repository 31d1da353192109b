// Choice of the device transport. Implementations register a factory under a
// name; InstallConfiguredTransport installs the one named by the platform setting
// "Transport" (default "sim"). Built in: "sg" (Linux SG_IO on real drives) and
// "mock" (an empty scripted mock: every command is refused as unexpected).
// The simulator registers "sim" itself.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Transport.h"

namespace plat {

using TransportFactory = std::function<std::shared_ptr<IDeviceTransport>()>;

// Adds or replaces the factory of `name` (names compare case-insensitively).
void RegisterTransportFactory(const std::string& name, TransportFactory factory);
std::vector<std::string> RegisteredTransportNames();

// The configured name: PlatformSetting("Transport", "sim").
std::string ConfiguredTransportName();

// Installs the transport of ConfiguredTransportName(). When that name has no
// factory, or the factory gives nothing, installs a transport whose every open
// fails with 1167 (device not connected), says why on the debug output and
// returns false.
bool InstallConfiguredTransport();

// Installs `transport` and returns the one installed before (may be null).
std::shared_ptr<IDeviceTransport> SwapTransport(std::shared_ptr<IDeviceTransport> transport);

// Every transport installed is kept alive (Transport.h), so a process that builds
// a line for each pass and installs it keeps every line it ever made: a simulated
// line's drives, megabytes a slot. Such a process (a benchmark's shift of passes,
// a test program) calls this where no thread can still be using a transport that
// is no longer installed (between passes, every worker ended): it drops every
// transport but the installed one.
void ReleaseSwappedOutTransports();
// The transports kept now (the installed one among them).
size_t KeptTransportCount();

}  // namespace plat

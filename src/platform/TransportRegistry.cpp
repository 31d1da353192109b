/*
 * Keeps one process-wide table of transport factories under lower-case names, together with the
 * transport in use. The first request for a transport finds the atomic pointer null, looks up the
 * configured name, runs its factory and swaps the result in; later requests just read the pointer.
 * The mutex guards the map and the lists, while the pointer is written under it and read without
 * it. Replaced transports stay owned by the registry until ReleaseSwappedOutTransports, which must
 * run only when no thread still uses one of them.
 */
#include "platform/TransportRegistry.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Debug.h"
#include "platform/MockTransport.h"
#include "platform/PlatformConfig.h"
#include "platform/SgIoTransport.h"

namespace plat {

namespace {

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values other than EOF, so each char goes in as
  // unsigned.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Stands in when the configured transport does not exist: nothing opens.
class UnavailableTransport : public IDeviceTransport {
 public:
  explicit UnavailableTransport(std::string name) : name_(std::move(name)) {}
  std::unique_ptr<IDeviceHandle> Open(const std::string& path, uint32_t& osError) override {
    DebugPrintf("Transport \"%s\" is not available: cannot open %s\n", name_.c_str(), path.c_str());
    osError = kErrorDeviceNotConnected;
    return nullptr;
  }

 private:
  std::string name_;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, TransportFactory> factories;
  std::shared_ptr<IDeviceTransport> installed;
  std::vector<std::shared_ptr<IDeviceTransport>> everInstalled;
  bool builtinsAdded = false;

  // Runs before a registration or lookup touches the map. A factory registered later under "sg" or
  // "mock" therefore replaces the built-in one instead of being met by it.
  void AddBuiltins() {  // mutex held
    if (builtinsAdded) return;
    builtinsAdded = true;
    factories.emplace("sg", [] { return MakeSgIoTransportFromSettings(); });
    factories.emplace("mock", [] { return std::make_shared<MockTransport>(); });
  }
};

Registry& TheRegistry() {
  // Created on first use and never deleted, so it works during static initialisation and is still
  // there for code that runs at process exit.
  static auto* registry = new Registry;
  return *registry;
}

// The raw pointer of Registry::installed. Null means that nothing is installed and the next
// CurrentTransport must install the configured transport.
std::atomic<IDeviceTransport*> g_installed{nullptr};

}  // namespace

void RegisterTransportFactory(const std::string& name, TransportFactory factory) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.AddBuiltins();
  registry.factories[Lower(name)] = std::move(factory);
}

std::vector<std::string> RegisteredTransportNames() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.AddBuiltins();
  std::vector<std::string> names;
  for (const auto& entry : registry.factories) names.push_back(entry.first);
  return names;
}

std::string ConfiguredTransportName() { return PlatformSetting("Transport", "sim"); }

bool InstallConfiguredTransport() {
  const std::string name = ConfiguredTransportName();
  TransportFactory factory;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.AddBuiltins();
    auto found = registry.factories.find(Lower(name));
    // Copied out so that the factory runs after the lock is let go: one that called back into the
    // registry would deadlock on the mutex.
    if (found != registry.factories.end()) factory = found->second;
  }
  std::shared_ptr<IDeviceTransport> transport = factory ? factory() : nullptr;
  bool ok = transport != nullptr;
  if (!ok) {
    DebugPrintf("Device transport \"%s\" is not registered; no device can be opened\n", name.c_str());
    transport = std::make_shared<UnavailableTransport>(name);
  }
  SwapTransport(std::move(transport));
  return ok;
}

std::shared_ptr<IDeviceTransport> SwapTransport(std::shared_ptr<IDeviceTransport> transport) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Every transport ever installed stays alive for the life of the process (as the
  // clocks do), so the command path reads the installed one without a lock and
  // without touching a shared reference count.
  if (transport) registry.everInstalled.push_back(transport);
  // The release store pairs with the acquire loads in CurrentTransport, so a thread that sees the
  // pointer also sees the finished object.
  g_installed.store(transport.get(), std::memory_order_release);
  // After the swap the parameter holds the previous transport, which becomes the return value.
  std::swap(registry.installed, transport);
  return transport;
}

void SetTransport(std::shared_ptr<IDeviceTransport> transport) { SwapTransport(std::move(transport)); }

void ReleaseSwappedOutTransports() {
  std::vector<std::shared_ptr<IDeviceTransport>> dropped;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // An instance installed twice is listed twice; afterwards it is listed once if it is the
    // installed one, otherwise not at all.
    for (auto& kept : registry.everInstalled)
      if (kept != registry.installed) dropped.push_back(std::move(kept));
    registry.everInstalled.clear();
    if (registry.installed) registry.everInstalled.push_back(registry.installed);
  }
  // Destroyed here, with the registry's lock let go.
}

size_t KeptTransportCount() {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.everInstalled.size();
}

std::shared_ptr<IDeviceTransport> CurrentTransport() {
  IDeviceTransport* installed = g_installed.load(std::memory_order_acquire);
  if (!installed) {
    InstallConfiguredTransport();
    // The result of the install is not needed here: even a failed one has put an
    // UnavailableTransport in place.
    installed = g_installed.load(std::memory_order_acquire);
  }
  // Not owning: the transport is kept alive by the registry for good.
  return std::shared_ptr<IDeviceTransport>(std::shared_ptr<IDeviceTransport>(), installed);
}

IDeviceTransport& Transport() { return *CurrentTransport(); }

}  // namespace plat

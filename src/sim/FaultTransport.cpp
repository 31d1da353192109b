/*
 * Wraps an inner transport so that rules can end, delay or spoil what passes through it. Open
 * looks up the path's site, applies an open rule and wraps the inner handle in a FaultHandle that
 * shares the site. For each command, Send asks the site for the acting rule and then either makes
 * up a result without sending, or lets the command through and changes its timing, data or
 * outcome. Commands that go on pass through Forward, which hands the rule along when the inner
 * handle can take one.
 */
#include "sim/FaultTransport.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Clock.h"
#include "sim/CommandInfo.h"
#include "sim/SimDevice.h"

namespace sim {
namespace {

constexpr uint8_t kSenseMediumError = 0x03;

class FaultHandle : public plat::ForwardingHandle {
 public:
  // The base is constructed before the members, so Inner() is already valid for the cast.
  // `carrier_` owns nothing: it points at the handle the base holds, or is null when that handle
  // takes no rules.
  FaultHandle(std::unique_ptr<plat::IDeviceHandle> inner, std::shared_ptr<FaultSite> site, AccessKeyPattern key)
      : plat::ForwardingHandle(std::move(inner)),
        carrier_(dynamic_cast<FaultAwareHandle*>(&Inner())),
        site_(std::move(site)),
        key_(key) {}

  plat::ScsiResult Send(const plat::ScsiRequest& request) override {
    // This counts the command, whatever becomes of it later. The rule returned is a copy and the
    // site's lock is free again, so a long wait or send below blocks no other user of the site.
    std::optional<FaultRule> acting = site_->OnCommand(request.cdb, IsAccessKeyCdb(request.cdb, key_));
    if (!acting) return Forward(request, nullptr);
    const FaultRule& rule = *acting;
    plat::ScsiResult result;
    switch (rule.effect) {
      case FaultEffectKind::OsError:
        result.osError = rule.amount;
        result.succeeded = false;
        // Nothing reached the device; a general failure stands for a request the
        // host sent back unstarted (a busy queue), which may be sent again.
        result.notStarted = rule.amount == plat::kErrorGenFailure;
        return End(request, rule, result);
      case FaultEffectKind::Status:
        // Status 2 is CHECK CONDITION, with which a host expects sense data, so some is supplied;
        // other values are reported bare.
        if (rule.amount == 2) CheckCondition(result, kSenseAbortedCommand, 0x00, 0x00);
        result.scsiStatus = static_cast<uint8_t>(rule.amount);
        return End(request, rule, result);
      case FaultEffectKind::Timeout: {
        result.osError = plat::kErrorSemTimeout;
        result.succeeded = false;
        End(request, rule, result);
        // A request timeout of 0 counts as one second. With 10 seconds and a scale of 0.1 the wait
        // is 1000 ms; the cap keeps the cast to 32 bits from wrapping.
        const uint64_t waitMs = rule.Scaled(std::max<uint32_t>(request.timeoutSeconds, 1) * 1000ull);
        plat::SleepMs(static_cast<uint32_t>(std::min<uint64_t>(waitMs, UINT32_MAX)));
        return result;
      }
      case FaultEffectKind::Disconnect:
        result.osError = plat::kErrorDeviceNotConnected;
        result.succeeded = false;
        // The site gets the ended command before its device leaves the bus.
        End(request, rule, result);
        site_->Disconnect(static_cast<uint32_t>(std::min<uint64_t>(rule.Scaled(rule.amount), UINT32_MAX)));
        return result;
      case FaultEffectKind::Delay:
        plat::SleepMs(static_cast<uint32_t>(std::min<uint64_t>(rule.Scaled(rule.amount), UINT32_MAX)));
        return Forward(request, &rule);
      // The drive goes first, so the command already meets the empty socket. Where there is none,
      // RemoveDrive returns false and the command simply runs.
      case FaultEffectKind::RemoveCard: site_->RemoveDrive(); return Forward(request, &rule);
      case FaultEffectKind::DriveOutcome:
      case FaultEffectKind::Unreadable:
        // A handle that takes rules acts these out itself; otherwise nothing is sent and the
        // request ends with sense data made up here.
        if (carrier_ != nullptr) return carrier_->SendWithRule(request, &rule);
        if (rule.effect == FaultEffectKind::DriveOutcome) CheckCondition(result, kSenseAbortedCommand, 0x00, 0x00);
        else CheckCondition(result, kSenseMediumError, 0x11, 0x00);
        return End(request, rule, result);
      case FaultEffectKind::CorruptOut: return SendCorrupted(request, rule);
      case FaultEffectKind::Abort: {
        // The device ran it; the host lost the outcome.
        result = Forward(request, &rule);
        result.osError = plat::kErrorGenFailure;
        result.succeeded = false;
        // An oserror rule with this same code sets the flag to true, because there the command
        // never reached the device.
        result.notStarted = false;
        return result;
      }
      case FaultEffectKind::Short:
      case FaultEffectKind::Corrupt:
      case FaultEffectKind::Fill: return SendAndSpoil(request, rule);
    }
    return Forward(request, &rule);
  }

  // Dismount and Identity pass to the inner handle unchanged.

 private:
  plat::ScsiResult Forward(const plat::ScsiRequest& request, const FaultRule* rule) {
    return carrier_ != nullptr ? carrier_->SendWithRule(request, rule) : Inner().Send(request);
  }
  // Only for results made up here, without sending the command on.
  plat::ScsiResult End(const plat::ScsiRequest& request, const FaultRule& rule, const plat::ScsiResult& result) {
    site_->Ended(request, rule, result);
    return result;
  }

  // The command runs; then its reply is cut short, corrupted or filled.
  plat::ScsiResult SendAndSpoil(const plat::ScsiRequest& request, const FaultRule& rule) {
    const bool dataIn = request.direction == plat::DataDirection::In && request.data != nullptr && request.length > 0;
    std::vector<uint8_t> before;
    // Saved before the command overwrites the buffer, so that the part cut off can be put back as
    // the caller had it.
    if (dataIn && rule.effect == FaultEffectKind::Short) before.assign(request.data, request.data + request.length);
    plat::ScsiResult result = Forward(request, &rule);
    // A command that failed by itself keeps its own result and data.
    if (!dataIn || result.scsiStatus != 0 || result.osError != 0) return result;
    switch (rule.effect) {
      case FaultEffectKind::Short:
        // With short=8 and a 36-byte request, bytes 8 to 35 get their old content back and the
        // residual is 28. An amount at or above the length leaves the reply whole.
        if (rule.amount < request.length) {
          std::memcpy(request.data + rule.amount, before.data() + rule.amount, request.length - rule.amount);
          result.residual = request.length - rule.amount;
        }
        break;
      case FaultEffectKind::Corrupt:
        // `dataIn` guarantees a length above 0, which the modulo needs.
        for (int i = 0; i < 4; ++i) request.data[site_->NextRandom() % request.length] ^= 0xA5;
        break;
      default: std::memset(request.data, static_cast<int>(rule.amount), request.length); break;
    }
    return result;
  }

  // The command runs with 4 bytes of its outgoing data XORed with A5; the caller's
  // buffer stays as it was.
  plat::ScsiResult SendCorrupted(const plat::ScsiRequest& request, const FaultRule& rule) {
    if (request.direction != plat::DataDirection::Out || request.data == nullptr || request.length == 0)
      return Forward(request, &rule);
    // The copy lives until Forward has returned, so the altered request may point into it.
    std::vector<uint8_t> copy(request.data, request.data + request.length);
    for (int i = 0; i < 4; ++i) copy[site_->NextRandom() % copy.size()] ^= 0xA5;
    plat::ScsiRequest corrupted = request;
    corrupted.data = copy.data();
    return Forward(corrupted, &rule);
  }

  FaultAwareHandle* carrier_;
  std::shared_ptr<FaultSite> site_;
  AccessKeyPattern key_;
};

}  // namespace

// The key is settled once, at construction: the one given, else the current one, else the default.
// A later change of the current key doesn't reach this transport.
FaultTransport::FaultTransport(std::shared_ptr<plat::IDeviceTransport> inner, SiteFinder sites,
                               std::optional<AccessKeyPattern> key)
    : plat::ForwardingTransport(std::move(inner)),
      sites_(std::move(sites)),
      key_(key ? *key : CurrentAccessKey().value_or(kDefaultAccessKey)) {}

// The paths share one set of counts here: an open or command on one path uses up occurrences for
// the others.
FaultTransport::FaultTransport(std::shared_ptr<plat::IDeviceTransport> inner, std::shared_ptr<FaultSite> site)
    : FaultTransport(std::move(inner), [site](const std::string&) { return site; }) {}

std::unique_ptr<plat::IDeviceHandle> FaultTransport::Open(const std::string& path, uint32_t& osError) {
  std::shared_ptr<FaultSite> site = sites_ ? sites_(path) : nullptr;
  // Without a site the inner handle is returned unwrapped, so its commands pass no rules.
  if (site == nullptr) return Inner().Open(path, osError);
  if (std::optional<FaultRule> rule = site->OnOpen()) {
    switch (rule->effect) {
      case FaultEffectKind::OsError: osError = rule->amount; return nullptr;
      case FaultEffectKind::Disconnect:
        site->Disconnect(static_cast<uint32_t>(std::min<uint64_t>(rule->Scaled(rule->amount), UINT32_MAX)));
        osError = plat::kErrorFileNotFound;
        return nullptr;
      default:  // delay: the open goes through later
        plat::SleepMs(static_cast<uint32_t>(std::min<uint64_t>(rule->Scaled(rule->amount), UINT32_MAX)));
        break;
    }
  }
  std::unique_ptr<plat::IDeviceHandle> handle = Inner().Open(path, osError);
  if (handle == nullptr) return nullptr;
  // Each open makes a new wrapper over the same site, so closing and reopening doesn't reset the
  // rules' counts.
  return std::make_unique<FaultHandle>(std::move(handle), std::move(site), key_);
}

}  // namespace sim

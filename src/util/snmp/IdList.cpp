/*
 * Copies, compares and frees SNMP identifiers and variable bindings held on the C heap. Freeing
 * leaves null entries and a zero count, so a second free of the same object does nothing. A failed
 * copy records its code per thread, where IdListLastError reads it.
 */
#include "util/snmp/IdList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t kErrorInvalidFunction = 1;

thread_local uint32_t t_lastError = 0;

}  // namespace

int CopyIdList(IdList& destination, const IdList& source) {
  uint32_t* ids = nullptr;
  if (source.count != 0) {
    if (source.ids != nullptr) ids = static_cast<uint32_t*>(std::calloc(source.count, sizeof(uint32_t)));
    if (ids == nullptr) {
      t_lastError = kErrorInvalidFunction;
      return 0;
    }
    std::memcpy(ids, source.ids, source.count * sizeof(uint32_t));
  }
  destination.ids = ids;
  destination.count = source.count;
  return 1;
}

IdList& FreeIdList(IdList& list) {
  std::free(list.ids);
  list.ids = nullptr;
  list.count = 0;
  return list;
}

int32_t CompareIdLists(const IdList& first, const IdList& second, uint32_t maxCount) {
  const uint32_t count = std::min({maxCount, first.count, second.count});
  for (uint32_t i = 0; i < count; ++i) {
    if (first.ids[i] == second.ids[i]) continue;
    const int64_t difference = static_cast<int64_t>(first.ids[i]) - static_cast<int64_t>(second.ids[i]);
    // Sub-identifiers span the full 32 bits, so 4294967295 against 0 differs by more than int32_t
    // holds: clamping gives 2147483647 where a plain cast would give -1.
    return static_cast<int32_t>(
        std::clamp<int64_t>(difference, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  }
  return 0;
}

VarBind& FreeVarBind(VarBind& binding) {
  FreeIdList(binding.name);
  switch (binding.tag) {
    case kAsnOctetString:
    case kAsnSequence:
    case kAsnIpAddress:
    case kAsnOpaque:
      if (binding.value.stream.owned != 0) std::free(binding.value.stream.bytes);
      binding.value.stream = ByteStream{};
      break;
    case kAsnObjectIdentifier: FreeIdList(binding.value.oid); break;
    default: break;
  }
  // With the tag NULL, a second call takes the default branch and does not touch the value again.
  binding.tag = kAsnNull;
  return binding;
}

uint32_t IdListLastError() { return t_lastError; }

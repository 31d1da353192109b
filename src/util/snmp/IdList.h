// SNMP object identifiers (counted arrays of 32-bit sub-identifiers) and variable
// bindings: copy, compare and free. Entries and owned value streams come from the
// C heap (calloc/free).
#pragma once

#include <cstdint>

struct IdList {
  uint32_t count = 0;
  uint32_t* ids = nullptr;
};

// SNMP value types.
enum : uint8_t {
  kAsnOctetString = 4,
  kAsnNull = 5,
  kAsnObjectIdentifier = 6,
  kAsnSequence = 0x30,
  kAsnIpAddress = 0x40,
  kAsnOpaque = 0x44,
};

struct ByteStream {
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  int32_t owned = 0;  // non-zero: allocated for this value, freed with it
};

struct VarBind {
  IdList name;
  uint8_t tag = kAsnNull;
  union Value {
    ByteStream stream;  // octet string, sequence, IP address, opaque
    IdList oid;         // object identifier
  } value{ByteStream{}};
};

// Copies the source's entries into new memory. Returns 1, or 0 when the memory
// cannot be had (or the source claims entries it does not have): then the
// destination is unchanged and IdListLastError() is 1. The destination's previous
// entries are not freed.
int CopyIdList(IdList& destination, const IdList& source);

// Frees the entries; count 0, entries null.
IdList& FreeIdList(IdList& list);

// Compares at most `maxCount` leading entries (fewer when a list is shorter): 0
// when they are equal, even when the lists differ in length; otherwise the first
// differing entry of `first` minus that of `second`, held to the int range with
// its sign.
int32_t CompareIdLists(const IdList& first, const IdList& second, uint32_t maxCount);

// Frees the name and the value (a byte stream only when owned); the tag becomes
// NULL.
VarBind& FreeVarBind(VarBind& binding);

// The calling thread's last failure of CopyIdList (1: invalid function), 0 before any.
uint32_t IdListLastError();

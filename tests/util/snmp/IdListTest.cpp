/*
 * Checks copying, comparing and freeing counted lists of 32-bit identifiers, and freeing the
 * tagged values that carry such a list as their name. Lists are built on the heap and released
 * through FreeIdList or FreeVarBind, so each test also exercises ownership: a copy has its own
 * entries, and a borrowed buffer is not released. Freed objects are checked to be empty, with a
 * count of 0 and null entries, so they can be filled again.
 */
#include "util/snmp/IdList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// An identifier list that owns heap entries, as the functions expect.
IdList MakeList(std::initializer_list<uint32_t> ids) {
  IdList list;
  list.count = static_cast<uint32_t>(ids.size());
  // The extra entry keeps the request above zero bytes, for which calloc may return null. An empty
  // list therefore still has a block of its own.
  list.ids = static_cast<uint32_t*>(std::calloc(ids.size() + 1, sizeof(uint32_t)));
  std::copy(ids.begin(), ids.end(), list.ids);
  return list;
}

// Frees the list when the scope ends, including when a failed ASSERT leaves the test early.
struct ScopedList {
  IdList list;
  explicit ScopedList(std::initializer_list<uint32_t> ids) : list(MakeList(ids)) {}
  ~ScopedList() { FreeIdList(list); }
};

TEST(IdList, CopyMakesAnIndependentListAndFreeEmptiesIt) {
  ScopedList source({1, 3, 6, 1, 4, 1, 99999});
  IdList copy;
  ASSERT_EQ(CopyIdList(copy, source.list), 1);
  ASSERT_EQ(copy.count, 7u);
  EXPECT_NE(copy.ids, source.list.ids);
  EXPECT_EQ(std::memcmp(copy.ids, source.list.ids, 7 * sizeof(uint32_t)), 0);
  EXPECT_EQ(CompareIdLists(copy, source.list, 100), 0);

  IdList& same = FreeIdList(copy);
  EXPECT_EQ(&same, &copy);
  EXPECT_EQ(copy.count, 0u);
  EXPECT_EQ(copy.ids, nullptr);
  EXPECT_EQ(source.list.ids[6], 99999u);

  const IdList empty;
  // The freed list serves as the destination again, and copying an empty source is a success.
  EXPECT_EQ(CopyIdList(copy, empty), 1);
  EXPECT_EQ(copy.count, 0u);
}

TEST(IdList, CopyOfAListWithoutItsEntriesFailsAndLeavesTheDestination) {
  ScopedList destination({7, 7});
  // A count of 3 with null entries contradicts itself. The copy must notice this before it touches
  // the destination's own entries.
  const IdList broken{3, nullptr};
  EXPECT_EQ(CopyIdList(destination.list, broken), 0);
  EXPECT_EQ(IdListLastError(), 1u);
  EXPECT_EQ(destination.list.count, 2u);
  EXPECT_EQ(destination.list.ids[1], 7u);
}

// The result is the first differing pair subtracted, first minus second, so 2 against 6 gives -4.
// Differences outside the signed 32-bit range are held at its ends: 0x80000000 - 0 is 2^31 and
// becomes INT32_MAX, while 2 - 0x80000001 is -2147483647 and still fits. Entries past the shorter
// list or past maxCount do not count.
TEST(IdList, CompareGivesTheFirstDifferenceWithItsSign) {
  struct Case {
    const char* name;
    std::initializer_list<uint32_t> first;
    std::initializer_list<uint32_t> second;
    uint32_t maxCount;
    int32_t expected;
  };
  const Case cases[] = {
      {"prefix of a longer list", {1, 3, 6}, {1, 3, 6, 1}, 10, 0},
      {"longer against its prefix", {1, 3, 6, 1}, {1, 3, 6}, 10, 0},
      {"first greater", {1, 3, 7}, {1, 3, 6}, 10, 1},
      {"first smaller", {1, 3, 2}, {1, 3, 6}, 10, -4},
      {"difference past the maximum count", {1, 3, 7}, {1, 3, 6}, 2, 0},
      {"maximum count 0", {9}, {1}, 0, 0},
      {"2^31 apart, first greater", {0x80000000u}, {0}, 10, INT32_MAX},
      {"far apart, first smaller", {0}, {0xFFFFFFFFu}, 10, INT32_MIN},
      {"just inside the range", {0x7FFFFFFFu}, {0}, 10, INT32_MAX},
      {"just inside, negative", {2}, {0x80000001u}, 10, -INT32_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedList first(c.first);
    ScopedList second(c.second);
    EXPECT_EQ(CompareIdLists(first.list, second.list, c.maxCount), c.expected);
  }
}

TEST(VarBind, FreeReleasesNameAndOwnedValueAndLeavesNull) {
  // An owned octet string: both freed (the leak and sanitizer runs check the frees).
  VarBind owned;
  owned.name = MakeList({1, 3, 6});
  owned.tag = kAsnOctetString;
  // The last member marks ownership: 1 lets FreeVarBind release the buffer, 0 further down leaves
  // it alone.
  owned.value.stream = {static_cast<uint8_t*>(std::malloc(4)), 4, 1};
  VarBind& result = FreeVarBind(owned);
  EXPECT_EQ(&result, &owned);
  EXPECT_EQ(owned.tag, kAsnNull);
  EXPECT_EQ(owned.name.ids, nullptr);
  EXPECT_EQ(owned.name.count, 0u);

  // A borrowed stream is left to its owner.
  uint8_t borrowed[3] = {1, 2, 3};
  VarBind notOwned;
  notOwned.name = MakeList({1});
  notOwned.tag = kAsnOpaque;
  notOwned.value.stream = {borrowed, 3, 0};
  FreeVarBind(notOwned);
  EXPECT_EQ(notOwned.tag, kAsnNull);
  EXPECT_EQ(borrowed[2], 3);

  // An object identifier value; other tags free only the name.
  VarBind oid;
  oid.name = MakeList({1, 3});
  oid.tag = kAsnObjectIdentifier;
  oid.value.oid = MakeList({2, 5, 29});
  FreeVarBind(oid);
  EXPECT_EQ(oid.tag, kAsnNull);
  EXPECT_EQ(oid.value.oid.ids, nullptr);

  VarBind integer;
  integer.name = MakeList({4});
  integer.tag = 2;
  FreeVarBind(integer);
  EXPECT_EQ(integer.tag, kAsnNull);
}

}  // namespace

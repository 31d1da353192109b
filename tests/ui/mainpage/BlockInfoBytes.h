// Block info records for the tests of the views that read a slot's block-info file.
#pragma once

#include <cstring>
#include <string>

#include "engine/formats/BlockInfoRecord.h"

namespace mainpagetest {

// The record's file form.
inline std::string Bytes(const BlockInfoRecord& r) {
  const auto b = r.ToBytes();
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// An empty record with its tag ("SCA1", "SCA2", "RDT") and limit per plane.
inline BlockInfoRecord Record(const char* tag, uint32_t limit) {
  BlockInfoRecord r;
  std::memcpy(r.tag, tag, std::strlen(tag));
  r.limitPerPlane = limit;
  return r;
}

}  // namespace mainpagetest

/*
 * Turns a scenario text into a map from block key to cause bits. ParseBadBlockSpec picks the form
 * by its prefix: seed draws random blocks for each present CE, list hands each comma-separated
 * item to ListItem. Both strip the cause with TakeCause first and OR it into the map. The geometry
 * sets the limits, so a list accepted for one flash can be refused for another.
 */
#include "sim/BadBlockPlan.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

namespace sim {
namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The digit check comes first because strtoull would accept a sign or leading blanks. A number too
// big for 64 bits becomes the largest value, which ListItem's range checks refuse.
bool Number(const std::string& text, uint64_t& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

// Splits "<body>[:<cause>]" and reads the cause letters.
bool TakeCause(std::string& body, uint8_t& cause) {
  cause = 0;
  size_t colon = body.rfind(':');
  if (colon == std::string::npos) return true;
  const std::string name = body.substr(colon + 1);
  body = body.substr(0, colon);
  if (name == "e") cause = 0x04;
  else if (name == "p") cause = 0x02;
  else if (name == "r") cause = 0x01;
  else if (name == "raid") cause = 0x08;
  else return false;
  return true;
}

bool ListItem(std::string item, const FlashGeometry& g, std::map<uint64_t, uint8_t>& blocks) {
  uint8_t cause = 0;
  if (!TakeCause(item, cause)) return false;
  const size_t slash = item.find('/');
  uint64_t ce = 0;
  if (slash == std::string::npos || !Number(item.substr(0, slash), ce) || ce > 63) return false;
  const std::string where = item.substr(slash + 1);
  const size_t dot = where.find('.');
  if (dot == std::string::npos) {
    uint64_t block = 0;
    if (!Number(where, block) || block >= g.BlocksPerCe()) return false;
    // The entry is made even when the cause is 0: the key alone names the block.
    blocks[BadBlockKey(ce, block)] |= cause;
    return true;
  }
  const size_t x = where.find('x', dot);
  uint64_t die = 0, plane = 0, count = 0;
  const uint64_t planes = g.planesPerDie == 0 ? 1 : g.planesPerDie;
  if (x == std::string::npos || !Number(where.substr(0, dot), die) ||
      !Number(where.substr(dot + 1, x - dot - 1), plane) || !Number(where.substr(x + 1), count) || die >= g.diesPerCe ||
      plane >= planes || count > g.blocksPerDie / planes) {
    return false;
  }
  // Planes are interleaved within a die: with 1000 blocks per die and 4 planes, 1/1.2x3 gives
  // blocks 1002, 1006 and 1010 of CE 1.
  for (uint64_t k = 0; k < count; ++k) { blocks[BadBlockKey(ce, die * g.blocksPerDie + plane + k * planes)] |= cause; }
  return true;
}

}  // namespace

bool ParseBadBlockSpec(const std::string& text, const FlashGeometry& g, uint64_t rngSeed,
                       std::map<uint64_t, uint8_t>& blocks, std::string& why) {
  blocks.clear();
  const std::string t = Trim(text);
  if (t.empty() || t == "none") return true;
  if (t.rfind("seed:", 0) == 0) {
    std::string body = t.substr(5);
    uint8_t cause = 0;
    char* end = nullptr;
    if (TakeCause(body, cause)) {
      const double permille = std::strtod(body.c_str(), &end);
      if (!body.empty() && end && *end == '\0' && permille >= 0 && permille <= 1000) {
        std::mt19937_64 rng(rngSeed);
        const uint32_t perCeBlocks = g.BlocksPerCe();
        // At 5 per mille a CE of 2000 blocks gets 10 draws. Draws may repeat, so fewer blocks can
        // end up marked.
        const uint64_t perCe = static_cast<uint64_t>(std::llround(perCeBlocks * permille / 1000.0));
        const uint64_t present = g.PresentBitmap();
        for (int ce = 0; ce < 64 && perCeBlocks > 0; ++ce) {
          // Absent CEs use up no draws, so the set of present CEs also decides which blocks later
          // ones get.
          if (((present >> ce) & 1) == 0) continue;
          for (uint64_t k = 0; k < perCe; ++k) blocks[BadBlockKey(ce, rng() % perCeBlocks)] |= cause;
        }
        return true;
      }
    }
    why = "seed:<per mille>[:<cause>] wants 0 to 1000 and a cause e, p, r or raid";
    return false;
  }
  if (t.rfind("list:", 0) == 0) {
    std::istringstream in(t.substr(5));
    std::string item;
    while (std::getline(in, item, ',')) {
      item = Trim(item);
      // Items before a refused one are already in the map, so use it only when the result is true.
      if (!ListItem(item, g, blocks)) {
        why =
            "list wants <ce>/<block>[:<cause>] or <ce>/<die>.<plane>x<count>[:<cause>] items within the flash, got \"" +
            item + "\"";
        return false;
      }
    }
    return true;
  }
  why = "wants none, seed:<per mille>[:<cause>] or list:<item>,...";
  return false;
}

}  // namespace sim

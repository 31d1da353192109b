/*
 * Reads every mapping row's port from the profile file, then compares each with the rows before it
 * and reports the first match.
 */
#include "ui/mainpage/MappingRowCheck.h"

#include <strings.h>

#include <vector>

#include "engine/FormatText.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "ui/mainpage/PortMapping.h"

namespace mainpage {

std::string PortHeldTwiceRefusal(const std::string& file) {
  if (!plat::FileExists(file)) return {};
  std::vector<std::string> nodes;
  for (int r = 0; r < kMappingRows; ++r)
    nodes.push_back(TrimText(plat::GetProfileString(FormatText("Port%d", r), "PortNode", "", file, 260)));
  for (int r = 0; r < kMappingRows; ++r) {
    const std::string& node = nodes[static_cast<size_t>(r)];
    if (node.empty()) continue;
    // Looking only at earlier rows keeps a row from matching itself: with 1a in row 0 and 1A in
    // row 3, r=3 stops at earlier=0.
    for (int earlier = 0; earlier < r; ++earlier) {
      if (::strcasecmp(nodes[static_cast<size_t>(earlier)].c_str(), node.c_str()) != 0) continue;
      return plat::ToHostPath(file) + FormatText(": rows Port%d and Port%d both hold port ", earlier, r) + node +
             ", so its disk would get two slots; correct or delete the file, then Scan";
    }
  }
  return {};
}

}  // namespace mainpage

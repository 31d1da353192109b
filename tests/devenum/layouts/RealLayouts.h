// Sysfs trees in the shapes real PCs have, each with a golden dump of the port
// table and the drive numbering beside it (layouts/<name>.txt).
#pragma once

#include <string>
#include <vector>

#include "sysfstree/SysfsTreeShape.h"

namespace tarnel::testing {

struct RealLayout {
  std::string name;  // also the name of its golden dump
  sysfstree::SysfsTree tree;
};

std::vector<RealLayout> RealLayouts();

}  // namespace tarnel::testing

// The check of the mapping file that mapping by drive number relies on: each
// row keeps its port (PortNode) from Scan to Scan, and a port held by two rows
// would give its disk two slots, so that two runs would drive one disk.
#pragma once

#include <string>

namespace mainpage {

// Empty when no two rows of `file` hold one port (location codes compared with
// case ignored; rows without a port do not count, nor does a missing file);
// otherwise the refusal, naming the file as it lies on this PC and the rows:
// "<file>: rows Port0 and Port3 both hold port 13, so its disk would get two
// slots; correct or delete the file, then Scan".
std::string PortHeldTwiceRefusal(const std::string& file);

}  // namespace mainpage

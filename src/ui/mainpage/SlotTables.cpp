#include "ui/mainpage/SlotTables.h"

namespace mainpage {

SlotPortTable g_SlotPort;

}  // namespace mainpage

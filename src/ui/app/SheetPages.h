// The pages of the sheet after the main page, in tab order ("Set Param", "RDT
// Result", "Later Bad Result", "Bad Table"). Each entry makes its page (a plain
// QWidget page through MakeHostedPage<Page>, HostedPage.h).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/controls/CPropertyPage.h"

namespace app {

using PageFactory = std::function<std::unique_ptr<ctl::CPropertyPage>()>;

// The one registration point: one line per page.
std::vector<PageFactory> LocalSheetPages();

}  // namespace app

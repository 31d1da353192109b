/*
 * Hands out the pages as factories rather than widgets, so calling LocalSheetPages builds no page;
 * one comes into being only when its entry is called.
 */
#include "ui/app/SheetPages.h"

#include "ui/app/HostedPage.h"
#include "ui/results/CPropertyPage_DBT.h"
#include "ui/results/CPropertyPage_LBResult.h"
#include "ui/results/CPropertyPage_RDTResult.h"
#include "ui/settings/SettingsPage.h"

namespace app {

std::vector<PageFactory> LocalSheetPages() {
  return {
      MakeHostedPage<settings::SettingsPage>,
      MakeHostedPage<results::CPropertyPage_RDTResult>,
      MakeHostedPage<results::CPropertyPage_LBResult>,
      MakeHostedPage<results::CPropertyPage_DBT>,
  };
}

}  // namespace app

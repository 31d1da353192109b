#include "ui/app/SheetPages.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/app/HostedPage.h"
#include "ui/results/CPropertyPage_DBT.h"
#include "ui/results/CPropertyPage_LBResult.h"
#include "ui/results/CPropertyPage_RDTResult.h"
#include "ui/settings/SettingsPage.h"

namespace app {

std::unique_ptr<ctl::CPropertyPage> MakePlaceholderPage() {
  auto page = std::make_unique<ctl::CPropertyPage>();
  auto* layout = new QVBoxLayout(page.get());
  auto* label = new QLabel("This page is not available in this build.", page.get());
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  return page;
}

std::vector<PageFactory> LocalSheetPages() {
  return {
      MakeHostedPage<settings::SettingsPage>,
      MakeHostedPage<results::CPropertyPage_RDTResult>,
      MakeHostedPage<results::CPropertyPage_LBResult>,
      MakeHostedPage<results::CPropertyPage_DBT>,
  };
}

}  // namespace app

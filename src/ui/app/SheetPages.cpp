#include "ui/app/SheetPages.h"

#include <QLabel>
#include <QVBoxLayout>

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
      MakePlaceholderPage,  // Set Param
      MakePlaceholderPage,  // RDT Result
      MakePlaceholderPage,  // Later Bad Result
      MakePlaceholderPage,  // Bad Table
  };
}

}  // namespace app

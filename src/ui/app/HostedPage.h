// A page widget written as a plain QWidget, hosted as a sheet page: it fills the
// page, and the sheet's OnSetActive and OnKillActive reach it when it has them.
#pragma once

#include <QVBoxLayout>
#include <memory>
#include <type_traits>

#include "ui/controls/CPropertyPage.h"

namespace app {

template <class Page>
class HostedPage : public ctl::CPropertyPage {
 public:
  HostedPage() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new Page(this);
    layout->addWidget(page_);
  }
  bool OnSetActive() override {
    if constexpr (requires(Page & p) { p.OnSetActive(); }) {
      if constexpr (std::is_convertible_v<decltype(page_->OnSetActive()), bool>) return page_->OnSetActive();
      else page_->OnSetActive();
    }
    return true;
  }
  bool OnKillActive() override {
    if constexpr (requires(Page & p) { p.OnKillActive(); }) {
      if constexpr (std::is_convertible_v<decltype(page_->OnKillActive()), bool>) return page_->OnKillActive();
      page_->OnKillActive();
    }
    return true;
  }
  Page* Hosted() const { return page_; }

 private:
  Page* page_ = nullptr;
};

template <class Page>
std::unique_ptr<ctl::CPropertyPage> MakeHostedPage() {
  return std::make_unique<HostedPage<Page>>();
}

}  // namespace app

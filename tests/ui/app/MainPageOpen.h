// Opens the main page as the sheet does when its tab is first shown: sized, shown,
// initialised, made active and exposed.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include "ui/mainpage/CPropertyPage_QXMP.h"

namespace apptest {

inline void OpenMainPage(mainpage::CPropertyPage_QXMP& page, int width, int height = 860) {
  page.resize(width, height);
  page.show();
  page.MarkInitialised();
  page.OnInitDialog();
  page.OnSetActive();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
}

}  // namespace apptest

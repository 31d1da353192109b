// A text a run worker shows in a page control (the Total, Good and Bad counts).
// Workers never touch a widget: they set the text here, and the page shows the
// text of its model (CSharedTextTarget) on its own thread.
#pragma once

#include <string>

#include "device/Globals.h"

class CTextTarget {
 public:
  virtual ~CTextTarget() = default;
  virtual void SetText(const std::string& text) = 0;
};

// A text set from any thread and read by the page.
class CSharedTextTarget : public CTextTarget {
 public:
  void SetText(const std::string& text) override { text_.Set(text); }
  std::string GetText() const { return text_.Get(); }

 private:
  SharedText text_;
};

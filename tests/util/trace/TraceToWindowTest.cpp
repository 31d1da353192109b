/*
 * Checks what a viewer receives when a text is traced: the window class, the caption, the data
 * value and a block of exactly 255 bytes. The fixture swaps in a sink that records each call, and
 * the tests compare the recorded bytes with the text and its zero fill. The sink is shared by the
 * whole process, so whoever installs one keeps the sink that was there and puts it back. The last
 * test does without the fixture because it needs a time with no sink installed.
 */
#include "util/trace/TraceToWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Received {
  std::string windowClass;
  std::string caption;
  uintptr_t data;
  std::string bytes;  // all byteCount bytes
};

// Installs a recording viewer for the test and restores the previous sink after.
class TraceToWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetTraceWindowSink([this](std::string_view cls, std::string_view caption, const TraceCopyData& r) {
      // The bytes are copied here because the record holds only a pointer to them; byteCount sets
      // the length, so nulls are kept as well.
      received_.push_back({std::string(cls), std::string(caption), r.data,
                           std::string(static_cast<const char*>(r.bytes), r.byteCount)});
    });
  }
  // The recording sink captures this fixture, so it must be gone before the fixture is destroyed.
  void TearDown() override { SetTraceWindowSink(previous_); }

  // The text as the viewer reads it: up to the first null.
  std::string LastText() const { return received_.back().bytes.c_str(); }

  std::vector<Received> received_;
  TraceWindowSink previous_;
};

TEST_F(TraceToWindowTest, EveryFormSendsItsTextTo255BytesOfZeroFilledBuffer) {
  TraceToWindow(255u);
  TraceToWindow("plain text");
  TraceToWindow(L"wide caf\u00e9 \u4e2d");
  TraceToWindow(std::string("string object"));
  TraceToWindow(static_cast<const char*>(nullptr));

  // One byte comes out per wide character: U+00E9 fits as E9, U+4E2D does not and turns into a
  // question mark.
  const char* const expected[] = {"0xff", "plain text", "wide caf\xe9 ?", "string object", "(null)"};
  ASSERT_EQ(received_.size(), std::size(expected));
  for (size_t i = 0; i < received_.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    const Received& r = received_[i];
    EXPECT_EQ(r.windowClass, "TMainFrame");
    EXPECT_EQ(r.caption, "TRACE Window");
    EXPECT_EQ(r.data, 0u);
    ASSERT_EQ(r.bytes.size(), 255u);
    const std::string text = expected[i];
    EXPECT_EQ(r.bytes.substr(0, text.size()), text);
    EXPECT_EQ(r.bytes.find_first_not_of('\0', text.size()), std::string::npos) << "stack bytes after the text";
  }
}

TEST_F(TraceToWindowTest, LongTextIsCutAt255Characters) {
  const std::string longText = std::string(300, 'x') + "tail";
  // Lengths 304, 255 and 254: the first is cut, the second fills the block with no terminating
  // null, and the third leaves room for a single one.
  for (const std::string& text : {longText, std::string(255, 'y'), std::string(254, 'z')}) {
    SCOPED_TRACE(text.size());
    TraceToWindow(text);
    ASSERT_EQ(received_.back().bytes.size(), 255u);
    EXPECT_EQ(received_.back().bytes,
              text.substr(0, 255) + std::string(255 - std::min<size_t>(text.size(), 255), '\0'));
  }
  TraceToWindow(std::wstring(400, L'w').c_str());
  EXPECT_EQ(received_.back().bytes, std::string(255, 'w'));
}

TEST(TraceToWindowWithoutViewer, SendsNothingAndReturns) {
  int heard = 0;
  const TraceWindowSink previous =
      SetTraceWindowSink([&heard](std::string_view, std::string_view, const TraceCopyData&) { ++heard; });
  // Installing a sink returns the one it replaces, so the counting sink moves into this variable
  // while none is installed.
  const TraceWindowSink counting = SetTraceWindowSink({});
  TraceToWindow("nobody listens");
  TraceToWindow(1u);
  // Putting the counting sink back returns the sink in force during the two calls above, which
  // must be empty.
  EXPECT_FALSE(SetTraceWindowSink(counting)) << "the empty sink was not the one installed";
  EXPECT_EQ(heard, 0) << "a text reached a viewer while none was installed";
  TraceToWindow("heard again");
  EXPECT_EQ(heard, 1) << "the viewer put back did not hear the next text";
  SetTraceWindowSink(previous);
}

}  // namespace

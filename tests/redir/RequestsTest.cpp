// The control folder's request lines: what is served, and what is refused with
// its reason (a scenario outside the control folder among them).
#include <gtest/gtest.h>

#include "redir/Requests.h"

namespace {

using redir::ParseRequest;
using redir::Request;

// A request starts with its number, then the verb and what the verb takes. The rows that pass show
// that a line may end with or without a line feed and that stop takes nothing after it.
TEST(RedirRequests, ServeAndStopAreReadAndEverythingElseRefused) {
  const struct {
    const char* text;
    bool ok;
    // In the refused rows this and the fields up to the scenario are fillers, which the loop does
    // not compare.
    Request::Kind kind;
    uint64_t number;
    // True for the word u2a and false for tester; another word, such as sata, is refused.
    bool u2a;
    int slots;
    const char* scenario;
    const char* error;  // part of the reason
  } cases[] = {
      {"3 serve u2a 8 healthy-8\n", true, Request::Kind::Serve, 3, true, 8, "healthy-8", ""},
      {"12 serve tester 24 line.ini", true, Request::Kind::Serve, 12, false, 24, "line.ini", ""},
      {"4 stop\n", true, Request::Kind::Stop, 4, false, 0, "", ""},
      {"4 stop now", false, Request::Kind::Stop, 0, false, 0, "", "nothing more"},
      {"serve u2a 8 healthy-8", false, Request::Kind::Stop, 0, false, 0, "", "<number>"},
      {"5 plug u2a 8 healthy-8", false, Request::Kind::Stop, 0, false, 0, "", "no request"},
      {"5 serve sata 8 healthy-8", false, Request::Kind::Stop, 0, false, 0, "", "tester or u2a"},
      {"5 serve u2a 0 healthy-8", false, Request::Kind::Stop, 0, false, 0, "", "slot count"},
      {"5 serve u2a x8 healthy-8", false, Request::Kind::Stop, 0, false, 0, "", "slot count"},
      {"5 serve u2a 8", false, Request::Kind::Stop, 0, false, 0, "", "takes"},
      {"5 serve u2a 8 ../etc/passwd", false, Request::Kind::Stop, 0, false, 0, "", "control folder"},
      {"5 serve u2a 8 .hidden", false, Request::Kind::Stop, 0, false, 0, "", "control folder"},
      {"", false, Request::Kind::Stop, 0, false, 0, "", "<number>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Made anew for each row, so a field the parser leaves unset cannot pass on a value from the
    // row before.
    Request request;
    std::string error;
    ASSERT_EQ(ParseRequest(c.text, request, error), c.ok) << error;
    if (!c.ok) {
      // A part of the text is enough, which leaves the wording free to change around it. Refused
      // rows need a non-empty part, since an empty one is found in any string.
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(request.kind, c.kind);
    EXPECT_EQ(request.number, c.number);
    EXPECT_EQ(request.u2a, c.u2a);
    EXPECT_EQ(request.slots, c.slots);
    EXPECT_EQ(request.scenario, c.scenario);
  }
}

}  // namespace

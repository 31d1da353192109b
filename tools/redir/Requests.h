// The requests a guest's test puts in the control folder the host shares with
// it, one line in the file "request" (written whole, then renamed), and the
// server's answer in "answer":
//
//   <number> serve <tester|u2a> <slots> <scenario>   the scenario's line, its
//        first <slots> boards (tester) or bridges (u2a) on the bus; the scenario
//        is a file of the control folder or a scenario name (data/scenarios)
//   <number> stop                                    every device off the bus
//
// The answer is "<number> ready", "<number> stopped" or "<number> refused:
// <reason>". A request is served once: the number tells a new one.
#pragma once

#include <cstdint>
#include <string>

namespace redir {

struct Request {
  enum class Kind : uint8_t { Serve, Stop };
  uint64_t number = 0;
  Kind kind = Kind::Stop;
  bool u2a = false;
  int slots = 0;
  std::string scenario;
};

// Reads one request line; false with the reason in `error`.
bool ParseRequest(const std::string& text, Request& request, std::string& error);

}  // namespace redir

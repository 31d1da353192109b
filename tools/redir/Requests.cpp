/*
 * Reads a request as whitespace-separated words, checks numbers before converting them, and stops
 * at the first fault with its reason in error. After a failure the request may be partly filled,
 * so only a true result makes it usable.
 */
#include "redir/Requests.h"

#include <sstream>

namespace redir {

bool ParseRequest(const std::string& text, Request& request, std::string& error) {
  request = {};
  std::istringstream in(text);
  std::string number, verb;
  // The digit test keeps out a sign, which stoull would accept, and 18 digits stay below 2^64, so
  // the later conversion cannot throw.
  if (!(in >> number >> verb) || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 18) {
    error = "a request is \"<number> serve|stop ...\"";
    return false;
  }
  request.number = std::stoull(number);
  std::string rest;
  if (verb == "stop") {
    request.kind = Request::Kind::Stop;
    if (in >> rest) {
      error = "stop takes nothing more, not \"" + rest + "\"";
      return false;
    }
    return true;
  }
  if (verb != "serve") {
    error = "no request \"" + verb + "\"";
    return false;
  }
  request.kind = Request::Kind::Serve;
  std::string mode, slots;
  // The last read must fail: "7 serve u2a 2 a b" is refused because "b" is left over.
  if (!(in >> mode >> slots >> request.scenario) || in >> rest) {
    error = "serve takes <tester|u2a> <slots> <scenario>";
    return false;
  }
  if (mode != "tester" && mode != "u2a") {
    error = "the mode is tester or u2a, not \"" + mode + "\"";
    return false;
  }
  request.u2a = mode == "u2a";
  // The order matters: stoi runs only on one or two digits, so it cannot throw, and "00" is caught
  // by the last test.
  if (slots.empty() || slots.size() > 2 || slots.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(slots) < 1) {
    error = "the slot count is 1 to 99, not \"" + slots + "\"";
    return false;
  }
  request.slots = std::stoi(slots);
  // A file of the control folder or a scenario name: never a path elsewhere.
  if (request.scenario.find('/') != std::string::npos || request.scenario.rfind('.', 0) == 0) {
    error = "the scenario is a name or a file of the control folder, not \"" + request.scenario + "\"";
    return false;
  }
  return true;
}

}  // namespace redir

// "Fails with an error" is an exception of the Error hierarchy: the failures the program
// expects (the network, a reply it cannot read, a port refusing, a cancel). Helpers and
// fetchers throw; commands run each step guarded (text/guarded.h) so one failing step skips
// only itself. Any other exception is a bug and travels up to the command's entry point.
#pragma once

#include <stdexcept>
#include <string>

namespace korvane {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Input that a helper cannot read: a malformed escape, a parameter list that does not fit.
class FormatError : public Error {
 public:
  using Error::Error;
};

// Arithmetic that leaves its range, e.g. a shifted code outside signed 16 bits.
class RangeError : public Error {
 public:
  using Error::Error;
};

// The HTTP client refused or failed a request (bad address, transport failure, time-out).
class NetworkError : public Error {
 public:
  using Error::Error;
};

// A platform port could not do what was asked (window, registry, spreadsheet, browser).
class PlatformError : public Error {
 public:
  using Error::Error;
};

// The user stopped the command (Esc, "取消", Ctrl-C) while a step was about to run.
class CancelledError : public Error {
 public:
  using Error::Error;
};

// A view asked for a control it does not have, or for one as a kind it is not: a misspelled
// name in the program, never something the user or a peer can cause.
class UnknownControl : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace korvane

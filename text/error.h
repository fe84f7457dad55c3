// "Fails with an error" is an exception of this hierarchy. Helpers and fetchers throw;
// commands run each step guarded (text/guarded.h) so one failing step skips only itself.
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

}  // namespace korvane

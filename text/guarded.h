#pragma once

#include <exception>
#include <utility>

namespace korvane {

// Runs one step of a command and swallows its error, so that what the step would have set
// keeps its earlier value and the command goes on. Returns whether the step completed.
template <typename Step>
bool Guarded(Step&& step) noexcept {
  try {
    std::forward<Step>(step)();
    return true;
  } catch (const std::exception&) {
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace korvane

#pragma once

#include <utility>

#include "text/error.h"

namespace korvane {

// Runs one step of a command and turns its expected failure (an Error) into "the step did not
// happen": what it would have set keeps its earlier value and the command goes on. Returns
// whether the step completed. Anything else is a bug and leaves the command.
template <typename Step>
bool Guarded(Step&& step) {
  try {
    std::forward<Step>(step)();
    return true;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace korvane

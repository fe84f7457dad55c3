#pragma once

#include "text/text.h"

namespace korvane {

class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // Shows a modal open-file dialog with the filter ("description|pattern"); returns the chosen
  // path, or the empty text when the dialog was cancelled.
  virtual Text ShowOpen(const Text& filter) = 0;
};

}  // namespace korvane

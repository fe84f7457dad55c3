// korvane-cli batch: the batch command with a path given on the command line in place of the
// file-open dialog's answer.
#pragma once

#include <utility>

#include "platform/file_dialog.h"
#include "text/text.h"

namespace korvane::cli {

// Answers every dialog with the path it was given, as if the user had chosen it.
class GivenPathDialog : public FileDialog {
 public:
  explicit GivenPathDialog(Text path) : path_(std::move(path)) {}
  Text ShowOpen(const Text& filter) override {
    (void)filter;
    return path_;
  }

 private:
  Text path_;
};

}  // namespace korvane::cli

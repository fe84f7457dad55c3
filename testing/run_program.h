#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testing {

struct ProgramRun {
  int exitStatus = -1;  // -1 when the program did not end by itself
  std::string out, err;
};

// Runs program with args (no shell), its output and error streams captured, and waits for it;
// in folder when one is given. With interruptAfter, the program gets SIGINT (as from Ctrl-C)
// once that time has passed.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& folder = {},
                      std::optional<std::chrono::milliseconds> interruptAfter = std::nullopt);

}  // namespace korvane::testing

#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvane::testing {

struct ProgramRun {
  int exitStatus = -1;  // -1 when the program did not end by itself
  std::string out, err;
};

// Runs program with args (no shell), its output and error streams captured, and waits for it;
// in folder when one is given.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& folder = {});

}  // namespace korvane::testing

#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace korvane::testing {

struct ProgramRun {
  int exitStatus = -1;  // -1 when the program did not end by itself
  std::string out, err;
};

// Runs program with args (no shell), its output and error streams captured, and waits for it;
// in folder when one is given. With interruptWhenReady, the program gets SIGINT (as from
// Ctrl-C) as soon as that call returns: it waits for a sign that the program got as far as the
// test wants, never for a fixed time.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& folder = {},
                      const std::function<void()>& interruptWhenReady = {});

}  // namespace korvane::testing

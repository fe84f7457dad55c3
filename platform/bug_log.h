// What a command's entry point does with a bug: an exception outside the Error family, which
// no step guards against. Tests and debug builds let it fail loudly; the released program
// writes it to a log installed by its front end and ends the command with a short message.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

namespace korvane {

// What the log keeps of one bug; the writer adds the time.
struct BugReport {
  std::string command;  // the entry point's name for what ran, e.g. "Command7" or "lookup"
  std::string type;     // the exception's type, e.g. "std::out_of_range"
  std::string what;     // its what(), empty for an exception that is no std::exception
};

class BugLog {
 public:
  virtual ~BugLog() = default;
  // Runs while a command is already failing, so it never throws.
  virtual void Write(const BugReport& report) noexcept = 0;
};

// What the user reads when a command ended on a bug.
inline constexpr char16_t kBugMessage[] = u"程序出错，本次操作已中止，详情已记入日志";

namespace bug_log_detail {
inline BugLog*& Installed() {
  static BugLog* log = nullptr;
  return log;
}
}  // namespace bug_log_detail

// The front end installs its log only in the released program; without one (tests, debug
// builds) a bug is rethrown from the entry point.
inline void InstallBugLog(BugLog* log) { bug_log_detail::Installed() = log; }
inline BugLog* InstalledBugLog() { return bug_log_detail::Installed(); }

// Whether bugs fail loudly, from KORVANE_FAIL_ON_BUG (nullptr when unset): "0" logs them,
// any other value fails loudly, unset follows the build (debug builds fail loudly).
inline bool BugsFailLoudly(const char* failOnBug) {
  if (failOnBug != nullptr && *failOnBug != '\0') return std::string_view(failOnBug) != "0";
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

// The report of the exception being handled; only inside a catch block.
inline BugReport DescribeCurrentBug(std::string_view command) {
  BugReport report{std::string(command), "unknown exception", ""};
#if __has_include(<cxxabi.h>)
  if (const std::type_info* type = abi::__cxa_current_exception_type()) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    report.type = status == 0 && readable ? readable.get() : type->name();
  }
#endif
  try {
    throw;
  } catch (const std::exception& e) {
#if !__has_include(<cxxabi.h>)
    report.type = typeid(e).name();
#endif
    report.what = e.what();
  } catch (...) {  // no text to keep beyond its type
  }
  return report;
}

// Runs one command from a front end's entry point and returns whether it ended without a bug.
// With a log installed a bug is written there and false returned, so the caller can tell the
// user kBugMessage; without one it leaves this function as it came.
template <typename Command>
bool RunCommandAtEntry(std::string_view command, Command&& run) {
  try {
    std::forward<Command>(run)();
    return true;
  } catch (...) {
    BugLog* log = InstalledBugLog();
    if (log == nullptr) throw;
    log->Write(DescribeCurrentBug(command));
    return false;
  }
}

}  // namespace korvane

// A PostgreSQL server of the test's own: initdb and pg_ctl into a scratch folder, listening
// only on a unix socket inside it, run as an unprivileged user when the test runs as root.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace korvane::testing {

class ScratchPostgres {
 public:
  // Null, with the reason in `whyNot`, when no PostgreSQL server programs are installed.
  // Throws std::runtime_error when they are there but the server does not start.
  // Without `durable` the server skips fsync, which tests that kill only the service can
  // afford; a benchmark of the store wants it on.
  static std::unique_ptr<ScratchPostgres> Start(std::string* whyNot, bool durable = false);
  // Stops the server (pg_ctl stop, then its postmaster's pid) and removes the folder.
  ~ScratchPostgres();
  ScratchPostgres(const ScratchPostgres&) = delete;
  ScratchPostgres& operator=(const ScratchPostgres&) = delete;

  // A new, empty database; returns its "postgresql://..." address.
  std::string NewDatabase();

 private:
  ScratchPostgres() = default;
  void RunAsOwner(const std::vector<std::string>& command) const;

  std::string binDir_;
  std::string folder_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool switchUser_ = false;
  bool running_ = false;
  int databases_ = 0;
};

}  // namespace korvane::testing

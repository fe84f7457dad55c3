/*
 * Builds a throwaway PostgreSQL server for a test: finds the installed programs, creates a scratch
 * folder, runs initdb and pg_ctl there, and later stops the server and deletes the folder. Server
 * commands go through RunAsOwner, which adds a change of user when the test is root, and then
 * through Run, which turns a failure into an exception. New databases are made over the server's
 * unix socket with libpq.
 */
#include "testing/scratch_postgres.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace korvane::testing {

namespace {

// Debian keeps the server programs out of PATH, one folder per major version.
std::string FindBinDir() {
  std::string best;
  std::error_code error;
  // With the error code, a missing folder gives an empty loop instead of an exception, and the
  // empty result makes Start return null.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    const std::filesystem::path bin = entry.path() / "bin";
    // Paths are compared as text, so .../15/bin is chosen over .../14/bin whatever order the
    // folder lists them in.
    if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "pg_ctl") &&
        bin.string() > best) {
      best = bin.string();
    }
  }
  return best;
}

// Runs a program and waits; throws when it cannot start or ends with a failure.
void Run(std::vector<std::string> argv, const std::string& workDir) {
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  // initdb's progress report; failures go to standard error.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  // A signal arriving in the test process can interrupt the wait; retrying keeps the child from
  // being left unreaped.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(argv[0] + " failed (status " + std::to_string(status) + ")");
  }
}

// The part before the database name is left empty and host is a folder path, which makes libpq use
// the unix socket in that folder. The user matches the superuser that initdb creates.
std::string SocketAddress(const std::string& folder, const std::string& database) {
  return "postgresql:///" + database + "?host=" + folder + "&user=korvane";
}

}  // namespace

std::unique_ptr<ScratchPostgres> ScratchPostgres::Start(std::string* whyNot, bool durable) {
  const std::string binDir = FindBinDir();
  if (binDir.empty()) {
    *whyNot =
        "no PostgreSQL server programs in /usr/lib/postgresql/*/bin (scripts/bootstrap "
        "installs postgresql-15)";
    return nullptr;
  }
  // From here on, an exception destroys the object, and its destructor removes the folder;
  // running_ is still false, so it does not try to stop a server.
  std::unique_ptr<ScratchPostgres> server(new ScratchPostgres());
  server->binDir_ = binDir;
  char pattern[] = "/tmp/korvane-pg-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot create a scratch folder");
  server->folder_ = pattern;

  // initdb refuses to run as root; the server then belongs to the postgres system user, or
  // to nobody on a machine without one.
  if (geteuid() == 0) {
    const passwd* owner = getpwnam("postgres");
    if (owner == nullptr) owner = getpwnam("nobody");
    if (owner == nullptr) throw std::runtime_error("no unprivileged user to run PostgreSQL as");
    server->uid_ = owner->pw_uid;
    server->gid_ = owner->pw_gid;
    server->switchUser_ = true;
    if (chown(server->folder_.c_str(), server->uid_, server->gid_) != 0) {
      throw std::runtime_error("cannot hand the scratch folder to the PostgreSQL user");
    }
  }
  chmod(server->folder_.c_str(), 0700);

  const std::string data = server->folder_ + "/data";
  // Trust authentication lets the test log in as korvane although its system user has another
  // name, for example root.
  server->RunAsOwner({binDir + "/initdb", "-D", data, "-U", "korvane", "-A", "trust", "-E", "UTF8",
                      "--locale=C", "--no-sync", "--no-instructions"});
  // No TCP at all: the socket lives in the scratch folder, which only its owner can enter.
  server->RunAsOwner({binDir + "/pg_ctl", "-D", data, "-l", server->folder_ + "/server.log", "-w",
                      "-t", "60", "-s", "-o",
                      "-c listen_addresses='' -k " + server->folder_ +
                          (durable ? " -c max_connections=200" : " -c fsync=off"),
                      "start"});
  // Set only after pg_ctl -w has returned successfully, so the destructor calls stop just for a
  // server that came up.
  server->running_ = true;
  return server;
}

ScratchPostgres::~ScratchPostgres() {
  const std::string data = folder_ + "/data";
  if (running_) {
    try {
      // Fast mode disconnects remaining clients instead of waiting for them to leave.
      RunAsOwner({binDir_ + "/pg_ctl", "-D", data, "-m", "fast", "-w", "-s", "stop"});
    } catch (const std::runtime_error&) {
      // pg_ctl could not stop it; end the postmaster this server started by its own pid.
      std::ifstream pidFile(data + "/postmaster.pid");
      pid_t pid = 0;
      // The first line of postmaster.pid is the postmaster's pid, so reading one number is enough.
      if (pidFile >> pid && pid > 0) kill(pid, SIGKILL);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void ScratchPostgres::RunAsOwner(const std::vector<std::string>& command) const {
  std::vector<std::string> argv;
  // As root, initdb becomes "setpriv --reuid=... --regid=... --clear-groups -- .../initdb -D ...",
  // which also drops root's supplementary groups.
  if (switchUser_) {
    argv = {"setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_),
            "--clear-groups", "--"};
  }
  argv.insert(argv.end(), command.begin(), command.end());
  Run(argv, folder_);
}

std::string ScratchPostgres::NewDatabase() {
  // The counter gives each call on this server its own name: reports1, then reports2.
  const std::string name = "reports" + std::to_string(++databases_);
  PGconn* connection = PQconnectdb(SocketAddress(folder_, "postgres").c_str());
  const bool connected = PQstatus(connection) == CONNECTION_OK;
  PGresult* result = connected ? PQexec(connection, ("CREATE DATABASE " + name).c_str()) : nullptr;
  const bool created = result != nullptr && PQresultStatus(result) == PGRES_COMMAND_OK;
  // Copied before PQfinish, which frees the connection and the message with it. PQclear accepts
  // the null result left by a failed connection.
  const std::string error = PQerrorMessage(connection);
  PQclear(result);
  PQfinish(connection);
  if (!created) throw std::runtime_error("cannot create a scratch database: " + error);
  return SocketAddress(folder_, name);
}

}  // namespace korvane::testing

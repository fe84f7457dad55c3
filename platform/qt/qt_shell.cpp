#include "platform/qt/qt_shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include "platform/qt/qt_text.h"
#include "text/error.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <string>
#include <vector>
#endif

namespace korvane {
namespace {

#ifndef _WIN32
// Starts program detached from this process (its own session, not our child) and without any
// of our descriptors: the browser engine's helper processes would otherwise stay alive for as
// long as the started program runs. QProcess::startDetached keeps them open in this Qt version.
void StartDetachedClean(const QString& program, const QStringList& arguments) {
  QString path = program;
  if (!path.contains('/')) path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return;
  // Everything the child needs is built before fork: after it only async-signal-safe calls.
  std::vector<std::string> strings{path.toStdString()};
  strings.reserve(static_cast<std::size_t>(arguments.size()) + 1);
  for (const QString& argument : arguments) strings.push_back(argument.toStdString());
  std::vector<char*> argv;
  argv.reserve(strings.size() + 1);
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const long limit = std::min(sysconf(_SC_OPEN_MAX), 65536L);

  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    setsid();
    const pid_t grandchild = fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &standard, nullptr);
#ifdef __linux__
    const bool closedAll = close_range(3, ~0U, 0) == 0;
#else
    const bool closedAll = false;
#endif
    if (!closedAll) {
      for (int fd = 3; fd < limit; ++fd) close(fd);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}
#endif

}  // namespace

void QtShell::OpenUrl(const Text& address) {
  if (!IsWebAddress(address)) return;
  const QUrl url(ToQString(address), QUrl::StrictMode);
  if (!url.isValid()) return;
  QDesktopServices::openUrl(url);
}

void QtShell::OpenFile(const Text& path) {
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(path)))) {
    throw PlatformError("no program opens " + ToUtf8(path));
  }
}

void QtShell::StartProgram(const Text& path) {
  const QString program = ToQString(path);
  QStringList arguments;
  const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  if (!self.isEmpty() && QFileInfo(program).canonicalFilePath() == self) {
    arguments = QCoreApplication::arguments().mid(1);
  }
#ifdef _WIN32
  QProcess::startDetached(program, arguments);
#else
  StartDetachedClean(program, arguments);
#endif
}

Text QtShell::ProgramFolder() {
  return FromQString(QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/"));
}

}  // namespace korvane

// korvane-service: the Korvane web service and a marketplace stand-in, for tests, the demo
// and anyone who runs a Korvane service of their own.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "korvane/version.h"
#include "tools/lib/service_options.h"
#include "tools/lib/stand_in_server.h"

extern char** environ;

namespace {

bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

std::map<std::string, std::string> Environment() {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    // Splits at the first "=", so a value may hold more of them: "A=b=c" gives A the value "b=c".
    // An entry with no "=" is left out.
    if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
  }
  return environment;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korvane::tools;
  ServiceOptions options;
  try {
    options = ParseServiceOptions(std::vector<std::string>(argv + 1, argv + argc), Environment());
  } catch (const std::invalid_argument& e) {
    std::cerr << "korvane-service: " << e.what()
              << "\nUsage: korvane-service [options]\nTry 'korvane-service --help' for more "
                 "information.\n";
    return 2;
  }
  if (options.help) {
    std::cout << ServiceUsage();
    return 0;
  }
  if (options.version) {
    std::cout << "korvane-service " << korvane::kVersion << "\n";
    return 0;
  }
  for (const std::string& variable : options.unknownVariables) {
    std::cerr << "korvane-service: warning: unknown variable " << variable << " ignored (only "
              << kClientIdVariable << " and " << kClientSecretVariable << " are read)\n";
  }

  // Signals are taken by sigwait below, so every thread started from here on blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  try {
    bool exposed = options.config.market && !IsLoopbackHost(options.config.market->host);
    for (const ListenAddress& address : options.config.services) {
      exposed = exposed || !IsLoopbackHost(address.host);
    }
    if (exposed && options.config.credentials.IsTestDefault()) {
      std::cerr << "korvane-service: warning: serving beyond loopback with the published test "
                   "credentials; set "
                << kClientIdVariable << " and " << kClientSecretVariable << "\n";
    }

    StandInServer server(options.config);
    if (!options.exportFolder.empty()) {
      server.ExportStaticFiles(options.exportFolder);
      return 0;
    }
    server.Start();
    const std::vector<std::string>& bases = server.serviceBases();
    for (std::size_t i = 0; i < bases.size(); ++i) {
      std::cout << "service " << static_cast<char>('A' + i) << ": " << bases[i] << "\n";
    }
    if (!server.marketBase().empty()) {
      std::cout << "market: " << server.marketBase() << "\n";
      std::cout << "open platform: " << server.marketBase() << "api/router\n";
    }
    std::cout << "ready" << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
  } catch (const std::exception& e) {
    std::cerr << "korvane-service: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

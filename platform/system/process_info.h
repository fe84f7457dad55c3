// What the running program knows of itself and its machine, from the system.
#pragma once

#include <filesystem>
#include <string>

namespace korvane {

// The folder of the running executable; empty when the system does not tell.
std::filesystem::path ExecutableFolder();

// The machine's own lasting id (/etc/machine-id, or Windows' MachineGuid); empty when none.
std::string MachineId();

}  // namespace korvane

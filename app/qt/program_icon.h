// The program's icon (the desktop entry's, in every size drawn) for its windows.
#pragma once

#include <QIcon>

namespace korvane {

QIcon ProgramIcon();

}  // namespace korvane

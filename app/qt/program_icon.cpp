#include "app/qt/program_icon.h"

#include <QSize>
#include <QString>

// The resource lives in a static library: naming its initialiser keeps it in the program. The
// macro declares the initialiser where it stands, so this stays outside every namespace.
static void InitIconResource() { Q_INIT_RESOURCE(korvane_icon); }

namespace korvane {

QIcon ProgramIcon() {
  InitIconResource();
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QString(":/korvane/korvane-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace korvane

// What a Qt program of Korvane sets up around its QApplication.
#pragma once

class QApplication;

namespace korvane {

// Before the QApplication exists: the WebEngine's sandbox is turned off only for root (the
// engine refuses to start as root with it), and contexts are shared as the engine requires.
void PrepareQtProcess();

// After it exists: one style everywhere and a font that shows Chinese texts.
void ApplyProgramLook(QApplication& app);

// Whether a window opened now can be seen and worked by someone: false on the platforms that
// draw nowhere (no display, offscreen rendering).
bool HasUsableDisplay();

}  // namespace korvane

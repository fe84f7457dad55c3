// What a Qt program of Korvane sets up around its QApplication.
#pragma once

class QApplication;

namespace korvane {

// Before the QApplication exists: the WebEngine's sandbox is turned off only for root (the
// engine refuses to start as root with it), and contexts are shared as the engine requires.
void PrepareQtProcess();

// After it exists: one style everywhere, a font that shows Chinese texts, and Qt's own texts
// (dialog buttons, the file dialog, context menus) in Chinese. Returns false when Qt's Chinese
// translations are not installed; the program then still runs, with those texts in English.
bool ApplyProgramLook(QApplication& app);

// Whether a window opened now can be seen and worked by someone: false on the platforms that
// draw nowhere (no display, offscreen rendering).
bool HasUsableDisplay();

}  // namespace korvane

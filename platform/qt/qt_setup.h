// What a Qt program of Korvane sets up around its QApplication.
#pragma once

class QApplication;

namespace korvane {

// First in main. Qt reads the system locale while its libraries load, before main runs, and
// its own views (the file dialog's sizes and dates) follow that locale, not the program's
// language: when the user's locale is not Chinese, the program starts itself again once with
// the locale names Qt reads set to Chinese. ApplyProgramLook gives the C library and any
// child process the user's locale back.
void FollowProgramLanguage(char** argv);
// Gives the C library and the environment the user's locale back (ApplyProgramLook does).
void RestoreUserLocale();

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

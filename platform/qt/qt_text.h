// Text and QString are both UTF-16, so the conversion copies code units unchanged.
#pragma once

#include <QString>

#include "text/text.h"

namespace korvane {

inline QString ToQString(const Text& text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline Text FromQString(const QString& text) {
  return Text(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

}  // namespace korvane

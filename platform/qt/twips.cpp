#include "platform/qt/twips.h"

#include <QScreen>
#include <cmath>

namespace korvane {

TwipsScale TwipsScale::ForScreen(const QScreen* screen) {
  if (screen == nullptr) return {96.0, 96.0};
  return {screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()};
}

int TwipsScale::X(int twips) const { return static_cast<int>(std::lround(twips * dpiX_ / 1440.0)); }

int TwipsScale::Y(int twips) const { return static_cast<int>(std::lround(twips * dpiY_ / 1440.0)); }

QRect TwipsScale::Rect(int left, int top, int width, int height) const {
  // Edges are converted, not sizes, so neighbouring controls that touch in twips still touch.
  const int x = X(left), y = Y(top);
  return {x, y, X(left + width) - x, Y(top + height) - y};
}

QSize TwipsScale::Size(int width, int height) const { return {X(width), Y(height)}; }

}  // namespace korvane

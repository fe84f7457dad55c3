#pragma once

#include <QRect>
#include <QSize>

class QScreen;

namespace korvane {

// Window layouts are given in twips (1/1440 inch). A twip is 1/15 pixel at 96 dpi; the
// screen's logical dpi scales that, so the windows grow with the user's text size.
class TwipsScale {
 public:
  // The screen's logical dpi; 96 when there is no screen.
  static TwipsScale ForScreen(const QScreen* screen);
  TwipsScale(double dpiX, double dpiY) : dpiX_(dpiX), dpiY_(dpiY) {}

  int X(int twips) const;
  int Y(int twips) const;
  QRect Rect(int left, int top, int width, int height) const;
  QSize Size(int width, int height) const;

 private:
  double dpiX_, dpiY_;
};

}  // namespace korvane

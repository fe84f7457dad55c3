// The window icon: every size drawn is built in and is the drawing, not an empty placeholder.
#include "app/qt/program_icon.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include "tests/gui/gui_test_support.h"

namespace korvane::testing {

class ProgramIconTest : public QObject {
  Q_OBJECT

 private slots:
  void everySizeIsTheDrawing_data() {
    QTest::addColumn<int>("size");
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) QTest::addRow("%d", size) << size;
  }

  void everySizeIsTheDrawing() {
    QFETCH(int, size);
    const QIcon icon = ProgramIcon();
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage image = icon.pixmap(QSize(size, size)).toImage();
    QCOMPARE(image.size(), QSize(size, size));
    // The corner is outside the rounded face; a point near the bottom left is on it (red).
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    const QColor face = image.pixelColor(size / 5, size * 4 / 5);
    QVERIFY2(face.red() > 150 && face.green() < 110 && face.alpha() == 255,
             qPrintable(face.name(QColor::HexArgb)));
  }
};

}  // namespace korvane::testing

KORVANE_GUI_TEST_MAIN(korvane::testing::ProgramIconTest)
#include "program_icon_test.moc"

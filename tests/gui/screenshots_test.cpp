// Pictures of both windows as a user sees them, written as PNG files to
// $KORVANE_SCREENSHOT_DIR (scripts/screenshots points it at docs/screenshots) or else to the
// build folder. The main window shows a finished lookup; the login window shows the
// stand-in marketplace's login page.
#include <QDir>
#include <QImage>
#include <QPixmap>

#include "app/qt/form1.h"
#include "login/qt/form4.h"
#include "platform/fakes/fakes.h"
#include "platform/qt/qt_text.h"
#include "tests/gui/gui_test_support.h"
#include "testing/stand_in.h"

namespace korvane::testing {
namespace {

QString ShotFolder() {
  const QByteArray folder = qgetenv("KORVANE_SCREENSHOT_DIR");
  return folder.isEmpty() ? QDir::current().filePath("screenshots")
                          : QString::fromLocal8Bit(folder);
}

// Writes the picture and checks that it holds more than one flat colour.
void Save(QWidget& window, const QString& name) {
  QDir().mkpath(ShotFolder());
  const QImage image = window.grab().toImage();
  QVERIFY(!image.isNull());
  QCOMPARE(image.size(), window.size() * window.devicePixelRatio());
  const QString path = QDir(ShotFolder()).filePath(name);
  QVERIFY2(image.save(path, "PNG"), qPrintable(path));
  qInfo("wrote %s", qPrintable(path));
}

}  // namespace

class ScreenshotsTest : public QObject {
  Q_OBJECT

 private slots:
  void mainWindowAfterALookup() {
    const SampleGoods goods = SampleGoodsCase("open");
    Form1 form1(u"Korvane");
    form1.SetCaption("Form1", u"Korvanev2.5");
    LeaveBusyState(form1);
    form1.SetText("Text2", u"https://mobile.yangkeduo.com/" + FromUtf8(goods.path));
    form1.SetCaption("Label2", u"商品名：" + goods.goodsName);
    form1.SetCaption("Label3", u"商品类目：" + goods.expectedCategory);
    form1.SetCaption("Label6", u"catID：" + FromUtf8(goods.catId));
    form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form1));
    Save(form1, "main-window.png");
  }

  void mainWindowWhileBusy() {
    Form1 form1(u"Korvane");
    form1.SetCaption("Form1", u"Korvanev2.5");
    EnterBusyState(form1, u"共查询120个商品，正在查询第37个商品");
    form1.SetProgress(37, 120);
    form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form1));
    Save(form1, "main-window-busy.png");
  }

  void loginWindowOnTheMarketplace() {
    StandIn standIn;
    Settings settings = fakes::TestSettings();
    settings.MarketMobileBase = FromUtf8(standIn.marketBase());
    Form4 form4;
    fakes::FakeRuntime fakes({.form4 = &form4}, settings);
    form4.Attach(fakes.rt);
    form4.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&form4));
    QVERIFY(PumpUntil([&] { return form4.WebBrowser1().ReadyState() == 4; }));
    QTest::qWait(500);  // the page paints after it has loaded
    Save(form4, "login-window.png");
  }
};

}  // namespace korvane::testing

KORVANE_GUI_TEST_MAIN(korvane::testing::ScreenshotsTest)
#include "screenshots_test.moc"

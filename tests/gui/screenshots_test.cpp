// Pictures of both windows as a user sees them, written as PNG files to
// $KORVANE_SCREENSHOT_DIR (scripts/screenshots points it at docs/screenshots) or else to the
// build folder. The main window shows a finished lookup, a busy run and the state without the
// service; message boxes are taken with their window frame; the login window shows the
// stand-in marketplace's login page. At another scale than 100% (QT_SCALE_FACTOR) each name
// gets the scale ("main-window-200.png").
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "app/qt/form1.h"
#include "batch/batch_run.h"
#include "login/qt/form4.h"
#include "platform/fakes/fakes.h"
#include "platform/form_texts.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/qt_text.h"
#include "testing/stand_in.h"
#include "tests/gui/gui_test_support.h"

namespace korvane::testing {
namespace {

QString ShotFolder() {
  const QByteArray folder = qgetenv("KORVANE_SCREENSHOT_DIR");
  return folder.isEmpty() ? QDir::current().filePath("screenshots")
                          : QString::fromLocal8Bit(folder);
}

QString ScaledName(const QString& name) {
  const int percent = qRound(qApp->devicePixelRatio() * 100);
  if (percent == 100) return name;
  return QString(name).replace(".png", QString("-%1.png").arg(percent));
}

void SaveImage(const QImage& image, const QString& name) {
  QVERIFY(!image.isNull());
  const QString path = QDir(ShotFolder()).filePath(ScaledName(name));
  QVERIFY2(image.save(path, "PNG"), qPrintable(path));
  qInfo("wrote %s", qPrintable(path));
}

// A window with the frame the window manager drew around it (its caption among them),
// taken from the screen.
void SaveFramed(QWidget& window, const QString& name) {
  QDir().mkpath(ShotFolder());
  QTest::qWait(300);  // the window manager frames and paints the window after it is exposed
  const QRect frame = window.frameGeometry();
  SaveImage(
      window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage(),
      name);
}

// A message box as the program shows it, over the main window.
void SaveMessageBox(Form1& form1, const Text& text, MessageButtons buttons, const QString& name) {
  const auto box = MakeMessageBox(&form1, u"Korvane", text, buttons);
  box->show();
  QVERIFY(QTest::qWaitForWindowExposed(box.get()));
  SaveFramed(*box, name);
  box->hide();
}

// Writes the picture and checks that it holds more than one flat colour.
void Save(QWidget& window, const QString& name) {
  QDir().mkpath(ShotFolder());
  const QImage image = window.grab().toImage();
  QVERIFY(!image.isNull());
  QCOMPARE(image.size(), window.size() * window.devicePixelRatio());
  SaveImage(image, name);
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
    form1.ShowResult({goods.goodsName, goods.expectedCategory, FromUtf8(goods.catId)});
    form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form1));
    Save(form1, "main-window.png");
  }

  // A title as long as the marketplace allows: the window grows to show all of it.
  void mainWindowWithALongName() {
    Form1 form1(u"Korvane");
    form1.SetCaption("Form1", u"Korvanev2.5");
    LeaveBusyState(form1);
    form1.SetText("Text2", u"https://mobile.yangkeduo.com/goods.html?goods_id=434539589175");
    const Text name =
        u"2026夏季新款纯棉短袖T恤女宽松韩版百搭上衣ins潮学生半袖体恤打底衫大码胖mm显瘦遮肉百搭款夏"
        u"天通勤休闲短款上衣女装";
    form1.ShowResult({name, u"女装==>上衣==>T恤==>短袖T恤", u"9212"});
    form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form1));
    Save(form1, "main-window-long-name.png");
  }

  // A message where a category would stand: drawn unlike one, nothing to copy.
  void mainWindowWithAMessage() {
    Form1 form1(u"Korvane");
    form1.SetCaption("Form1", u"Korvanev2.5");
    LeaveBusyState(form1);
    form1.SetText("Text2", u"31415");
    form1.ShowResult({u"", u"没找到该商品 类目", u"31415", ShownResult::Kind::kMessage});
    form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form1));
    Save(form1, "main-window-message.png");
  }

  void mainWindowWithoutTheService() {
    Form1 form1(u"Korvane");
    form1.SetCaption("Form1", u"Korvanev2.5");
    LeaveBusyState(form1);
    form1.SetCaption("Label7", form1_texts::kServiceUnreachable);
    form1.SetText("Text2", u"9212");
    form1.ShowResult({u"", form1_texts::kServiceUnreachable, u"9212", ShownResult::Kind::kMessage});
    form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form1));
    Save(form1, "main-window-no-service.png");
  }

  void messageBoxes() {
    Form1 form1(u"Korvane");
    form1.SetCaption("Form1", u"Korvanev2.5");
    LeaveBusyState(form1);
    form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form1));
    SaveMessageBox(form1, u"输入有误：请粘贴以http开头的拼多多商品网址，或输入数字catID",
                   MessageButtons::kOk, "message-box.png");
    SaveMessageBox(form1, u"粘贴的内容有3行，要批量查询这些商品网址吗？\n选“取消”只保留第一行。",
                   MessageButtons::kOkCancel, "message-box-paste.png");
    BatchOutcome outcome;
    outcome.written = true;
    outcome.location = u"/home/seller/Documents/商品类目_20261222_090512.xlsx";
    outcome.withCategory = 118;
    outcome.withoutCategory = 2;
    outcome.skipped = 3;
    SaveMessageBox(form1, BatchSummaryText(outcome), MessageButtons::kOkOpenFolder,
                   "batch-end-message.png");
  }

  void mainWindowWaitingForTheService() {
    Form1 form1(u"Korvane");
    form1.SetCaption("Form1", u"Korvanev2.5");
    EnterBusyState(form1, u"正在查询..如果需要登录拼多多，输入后待网页完成后保存退出");
    ShowWaitStep(form1, wait_steps::kConnecting);
    form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form1));
    Save(form1, "main-window-waiting.png");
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

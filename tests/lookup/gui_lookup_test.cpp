// The lookup and the report through the real main window against the stand-in service and
// marketplace: typed into Text2, clicked, read off the labels; the login window worked through
// its page like a user would.
#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QWebEngineView>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/qt/form1.h"
#include "login/qt/form4.h"
#include "platform/codec/iconv_codec.h"
#include "platform/curl/curl_http_client.h"
#include "platform/fakes/fakes.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/qt/qt_text.h"
#include "platform/system/std_random.h"
#include "platform/system/system_clock.h"
#include "testing/raw_server.h"
#include "testing/stand_in.h"
#include "tests/gui/gui_test_support.h"

namespace korvane::testing {
namespace {

const Text kNotFoundAfterReport = u"商品类目：没找到该商品 类目";

Settings SettingsFor(const StandIn& standIn) {
  Settings settings;
  settings.ServiceBaseA = FromUtf8(standIn.serviceBaseA());
  settings.ServiceBaseB = FromUtf8(standIn.serviceBaseB());
  settings.MarketMobileBase = FromUtf8(standIn.marketBase());
  settings.OpenApiEndpoint = FromUtf8(standIn.openApiEndpoint());
  settings.AppTitle = u"Korvane";
  return settings;
}

// The program as Korvane's main() puts it together, pointed at the stand-in, with recording
// fakes only where the desktop would be touched (shell, registry, spreadsheet).
struct ProgramRig {
  // standInArgs: more korvane-service flags.
  explicit ProgramRig(std::vector<std::string> standInArgs = {})
      : standIn(std::move(standInArgs)),
        settings(SettingsFor(standIn)),
        codec(settings.AnsiCodePage),
        form1(u"Korvane"),
        f({.form1 = &form1,
           .form4 = &form4,
           .webBrowser1 = &form1.WebBrowser1(),
           .http = &http,
           .pump = &pump,
           .clock = &clock,
           .random = &random,
           .fileDialog = &form1.CommonDialog1(),
           .codec = &codec},
          settings) {
    form1.Attach(rt);
    form4.Attach(rt);
    form1.SetMessageAnswerer([this](QMessageBox& box) {
      messages.append(box.text());
      return MessageAnswer::kOk;
    });
    LeaveBusyState(form1);
    form1.show();
  }

  template <typename Widget = QWidget>
  Widget* Find(const char* name) {
    return form1.findChild<Widget*>(name);
  }
  // What a user does: click into the box, select what it holds and type over it.
  void Type(const char* box, const QString& text) {
    auto* edit = Find<QLineEdit>(box);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
  }
  // The click returns once the command has run to its end.
  void Click(const char* button) {
    QTest::mouseClick(Find<QAbstractButton>(button), Qt::LeftButton);
  }
  QString Caption(const char* label) { return ToQString(form1.GetCaption(label)); }
  QString Box(const char* box) { return ToQString(form1.GetText(box)); }

  StandIn standIn;
  Settings settings;
  CurlHttpClient http;
  IconvCodec codec;
  SystemClock clock;
  StdRandom random;
  QtEventPump pump;
  Form1 form1;
  Form4 form4;
  fakes::FakeRuntime f;  // shell, registry, spreadsheet and system stay fakes
  Runtime& rt = f.rt;
  QStringList messages;
};

QString Shown(const SampleGoods& goods) {
  return QString("商品类目：") + ToQString(goods.expectedCategory);
}

QString ShotFolder() {
  const QByteArray folder = qgetenv("KORVANE_SCREENSHOT_DIR");
  return folder.isEmpty() ? QDir::current().filePath("screenshots")
                          : QString::fromLocal8Bit(folder);
}

// A user at the login window: submits the login form once the login page has loaded, then
// saves and exits once the goods page it leads to has loaded.
class LoginWindowUser : public QObject {
 public:
  explicit LoginWindowUser(Form4& form4) : form4_(form4) {
    connect(&timer_, &QTimer::timeout, this, [this] { Act(); });
    timer_.start(100);
  }
  bool loggedIn = false, savedAndExited = false;

 private:
  void Act() {
    if (!form4_.isVisible()) return;
    auto* view = form4_.findChild<QWebEngineView*>("WebBrowser1");
    if (view == nullptr || form4_.WebBrowser1().ReadyState() != 4) return;
    const QString url = view->url().toString();
    // A busy machine can run the script before the page is ready to take it: submit again
    // while the login page stays.
    if (url.contains("login.html") && (!loggedIn || sinceSubmit_.elapsed() > 2000)) {
      loggedIn = true;
      sinceSubmit_.start();
      view->page()->runJavaScript(
          "document.getElementById('phone').value = '13800000000';"
          "document.getElementById('code').value = '123456';"
          "document.getElementById('standin-submit').click();");
      return;
    }
    // The program opens the window again when the closing capture lacked the page: the user
    // then saves again, as a seller would, instead of leaving the lookup waiting.
    auto* save = form4_.findChild<QAbstractButton*>("Command2");
    if (loggedIn && url.contains("goods.html") && save->isEnabled() &&
        (!savedAndExited || sinceSave_.elapsed() > 1000)) {
      savedAndExited = true;
      sinceSave_.start();
      save->click();
    }
  }

  Form4& form4_;
  QTimer timer_;
  QElapsedTimer sinceSubmit_, sinceSave_;
};

std::string LocalTimeText(std::time_t seconds) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

}  // namespace

class GuiLookupTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // A seller's clock: local time is not Unix time (the service inherits it).
    qputenv("TZ", "CST-8");
    tzset();
  }

  void anOpenGoodsPageShowsNameAndPath() {
    ProgramRig p;
    const SampleGoods goods = SampleGoodsCase("non_bmp_name");
    p.Type("Text2", QString::fromStdString(p.standIn.GoodsUrl(goods)));
    p.Click("Command7");
    QCOMPARE(p.Caption("Label2"), "商品名：" + ToQString(goods.goodsName));
    QCOMPARE(p.Caption("Label3"), Shown(goods));
    QVERIFY(p.Find<QAbstractButton>("Command7")->isEnabled());
    QVERIFY(!p.Find("Frame5")->isVisible());
    QVERIFY(p.messages.isEmpty());
  }

  void aTypedCatIdFromTheTablesAndOneOnlyTheServiceKnows() {
    ProgramRig p;
    for (const char* caseName : {"open_fullwidth", "service_only"}) {
      const SampleGoods goods = SampleGoodsCase(caseName);
      p.Type("Text2", QString::fromStdString(goods.catId));
      p.Click("Command7");
      QCOMPARE(p.Caption("Label2"), QString("商品名："));
      QCOMPARE(p.Caption("Label3"), Shown(goods));
    }
  }

  void theServicesAnswerNeedsTheMarketplacesMinute() {
    ProgramRig p;
    p.standIn.SetMarketClockOffset(300);
    p.standIn.SetTokenTime(LocalTimeText(std::time(nullptr) + 300));
    const SampleGoods goods = SampleGoodsCase("service_only");
    p.Type("Text2", QString::fromStdString(p.standIn.GoodsUrl(goods)));
    p.Click("Command7");
    QCOMPARE(p.Caption("Label3"), Shown(goods));
  }

  void secondPlaceAndNoCatId() {
    ProgramRig p;
    const SampleGoods second = SampleGoodsCase("second_place");
    p.Type("Text2", QString::fromStdString(p.standIn.GoodsUrl(second)));
    p.Click("Command7");
    QCOMPARE(p.Caption("Label3"), Shown(second));

    const SampleGoods none = SampleGoodsCase("no_catid");
    p.Type("Text2", QString::fromStdString(p.standIn.GoodsUrl(none)));
    p.Click("Command7");
    QCOMPARE(p.Caption("Label2"), "商品名：" + ToQString(none.goodsName));
    QCOMPARE(p.Caption("Label3"),
             QString("商品类目：请软件右上角先登录拼多多，如果不能登录可以直接输入catID"));
    QVERIFY(p.standIn.Reports().empty());
  }

  void anUnknownCatIdFailsAndIsReportedByItself() {
    // Goods pages answer late, so that the report (which reads the page again) is still on
    // its way when the window next handles its events, however fast a kept connection is.
    ProgramRig p({"--page-delay", "30"});
    const SampleGoods goods = SampleGoodsCase("unknown_catid");
    const QString address = QString::fromStdString(p.standIn.GoodsUrl(goods));
    // What Label3 and Text1 hold while the report's request is on its way.
    QString label3DuringReport, text1DuringReport;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (p.Caption("Label3").contains("没找到该商品类目")) {
        label3DuringReport = p.Caption("Label3");
        text1DuringReport = p.Box("Text1");
      }
    });
    watcher.start(0);
    p.Type("Text2", address);
    p.Click("Command7");
    watcher.stop();

    QCOMPARE(p.Caption("Label2"), "商品名：" + ToQString(goods.goodsName));
    QCOMPARE(p.Caption("Label3"), ToQString(kNotFoundAfterReport));
    QCOMPARE(label3DuringReport, QString("商品类目：没找到该商品类目"));
    QCOMPARE(text1DuringReport, address);
    QCOMPARE(p.Box("Text1"), QString());  // back to its hint
    QVERIFY(p.messages.isEmpty());
    const auto reports = p.standIn.Reports();
    QCOMPARE(reports.size(), std::size_t{1});
    QCOMPARE(reports[0].goodsId, goods.goodsId);
    QCOMPARE(reports[0].catId, goods.catId);
    QCOMPARE(reports[0].kind, std::string("2"));

    // The user's own report afterwards shows its messages: "没有类目" this time.
    p.Type("Text1", address);
    QTest::mouseClick(p.Find<QRadioButton>("Option1"), Qt::LeftButton);
    p.Click("Command8");
    QCOMPARE(p.messages, QStringList{"提交网址成功！"});
    QCOMPARE(p.Box("Text1"), QString());  // back to its hint
    QCOMPARE(p.standIn.Reports().size(), std::size_t{2});
    QCOMPARE(p.standIn.Reports()[1].kind, std::string("1"));
  }

  void aManualReportOfTheCurrentLookup() {
    ProgramRig p;
    const SampleGoods goods = SampleGoodsCase("open");
    p.Type("Text2", QString::fromStdString(p.standIn.GoodsUrl(goods)));
    p.Click("Command7");
    // Text1 untouched: the report takes the lookup's input; "类目有误" is selected at start.
    p.Click("Command8");
    QCOMPARE(p.messages, QStringList{"提交网址成功！"});
    const auto reports = p.standIn.Reports();
    QCOMPARE(reports.size(), std::size_t{1});
    QCOMPARE(reports[0].goodsId, goods.goodsId);
    QCOMPARE(reports[0].catId, goods.catId);
    QCOMPARE(reports[0].kind, std::string("2"));
    QCOMPARE(p.Box("Text1"), QString());  // back to its hint
  }

  void aGoodsPageBehindTheLoginOpensTheLoginWindowAndThenUsesItsCookie() {
    ProgramRig p;
    const SampleGoods goods = SampleGoodsCase("login");
    const QString address = QString::fromStdString(p.standIn.GoodsUrl(goods));
    {
      LoginWindowUser user(p.form4);
      p.Type("Text2", address);
      p.Click("Command7");
      QVERIFY(user.loggedIn);
      QVERIFY(user.savedAndExited);
    }
    QVERIFY(!p.form4.isVisible());
    QCOMPARE(p.Caption("Label2"), "商品名：" + ToQString(goods.goodsName));
    QCOMPARE(p.Caption("Label3"), Shown(goods));
    QVERIFY2(ToQString(p.rt.session.loginCookie).contains("PDDAccessToken="),
             qPrintable(ToQString(p.rt.session.loginCookie)));
    QCOMPARE(p.rt.session.loginOpenings, 2);

    // The next lookup gets the page with the captured cookie. Were the cookie not sent, the
    // login window would open again; this user would just close it.
    bool reopened = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (p.form4.isVisible()) {
        reopened = true;
        p.form4.close();
      }
    });
    closer.start(100);
    p.form1.SetCaption("Label3", u"商品类目：");
    p.Type("Text2", address);
    p.Click("Command7");
    closer.stop();
    QVERIFY(!reopened);
    QCOMPARE(p.Caption("Label3"), Shown(goods));
    QCOMPARE(p.rt.session.loginOpenings, 2);
  }

  // Nothing listens where the goods page is: the window says the marketplace cannot be
  // reached, and no login window opens on what would be a browser's error page.
  void aMarketplaceThatCannotBeReachedIsSaidSoWithoutTheLoginWindow() {
    ProgramRig p;
    bool opened = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (p.form4.isVisible()) {
        opened = true;
        p.form4.close();
      }
    });
    watcher.start(20);
    const QString address = QString::fromStdString(LoopbackUrl(
        UnusedLoopbackPort(), "/goods.html?goods_id=" + SampleGoodsCase("open").goodsId));
    p.Type("Text2", address);
    p.Click("Command7");
    watcher.stop();
    QVERIFY(!opened);
    QCOMPARE(p.rt.session.loginOpenings, 1);  // its start value: no window opened
    QCOMPARE(p.Caption("Label3"), QString("商品类目：无法连接拼多多，请检查网络后重试"));
    QVERIFY(p.messages.isEmpty());
    QVERIFY(p.standIn.Reports().empty());
    QVERIFY(!p.Find("Frame5")->isVisible());
  }

  void serviceBaseADownTakesTheRuleSetFromB() {
    ProgramRig p;
    p.standIn.SetFault('A', FaultMode::kNoMarker);
    const SampleGoods goods = SampleGoodsCase("open");
    p.Type("Text2", QString::fromStdString(p.standIn.GoodsUrl(goods)));
    p.Click("Command7");
    QCOMPARE(p.Caption("Label3"), Shown(goods));
  }

  void screenshotAfterALookup() {
    ProgramRig p;
    p.form1.SetCaption("Form1", u"Korvanev2.5");
    const SampleGoods goods = SampleGoodsCase("open");
    p.Type("Text2", QString::fromStdString(p.standIn.GoodsUrl(goods)));
    p.Click("Command7");
    QCOMPARE(p.Caption("Label3"), Shown(goods));
    QVERIFY(QTest::qWaitForWindowExposed(&p.form1));
    QTest::qWait(200);
    QDir().mkpath(ShotFolder());
    const QString path = QDir(ShotFolder()).filePath("lookup-main-window.png");
    QVERIFY2(p.form1.grab().toImage().save(path, "PNG"), qPrintable(path));
    qInfo("wrote %s", qPrintable(path));
  }
};

}  // namespace korvane::testing

KORVANE_GUI_TEST_MAIN(korvane::testing::GuiLookupTest)
#include "gui_lookup_test.moc"

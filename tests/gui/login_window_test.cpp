// The login window in a real window against the stand-in marketplace: it opens on the login
// page, the user logs in through the page, "保存并退出" or the close button captures the page
// and its cookie, and a waiting FetchViaLoginWindow gets the new capture; the login is still
// there when the program starts again. Also the hidden browser of the main window following
// redirects.
#include <QCoreApplication>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QNetworkCookie>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "app/qt/form1.h"
#include "engine/resolve_url_via_browser.h"
#include "login/qt/form4.h"
#include "net/fetch_via_login_window.h"
#include "platform/fakes/fakes.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/twips.h"
#include "platform/system/system_clock.h"
#include "testing/stand_in.h"
#include "tests/gui/gui_test_support.h"

namespace korvane::testing {
namespace {

// Makes this test program one start of the program in a restart test (RunSellerStep below).
constexpr char kSellerStepOption[] = "--seller-step";

Settings MarketSettings(const std::string& marketBase) {
  Settings settings = fakes::TestSettings();
  settings.MarketMobileBase = FromUtf8(marketBase);
  return settings;
}

// Both windows with the stand-in marketplace behind them; the rest are fakes.
struct LoginRig {
  explicit LoginRig(const StandIn& standIn) : LoginRig(standIn.marketBase()) {}
  explicit LoginRig(const std::string& marketBase)
      : form1(u"Korvane"),
        f({.form1 = &form1,
           .form4 = &form4,
           .webBrowser1 = &form1.WebBrowser1(),
           .pump = &pump,
           .clock = &clock},
          MarketSettings(marketBase)) {
    form1.Attach(rt);
    form4.Attach(rt);
  }
  QString Location() { return ToQString(form4.WebBrowser1().LocationUrl()); }
  bool Loaded() { return form4.WebBrowser1().ReadyState() == 4; }
  // Fills the stand-in's login form and sends it, as a user would.
  void LogInThroughThePage() {
    form4.findChild<QWebEngineView*>("WebBrowser1")
        ->page()
        ->runJavaScript(
            "document.getElementById('phone').value = '13800000000';"
            "document.getElementById('code').value = '2468';"
            "document.getElementById('standin-submit').click();");
  }
  void Click(const char* name) { form4.findChild<QPushButton*>(name)->click(); }

  Form1 form1;
  Form4 form4;
  QtEventPump pump;
  SystemClock clock;
  fakes::FakeRuntime f;
  Runtime& rt = f.rt;
};

// Runs the seller's step as a program of its own, over the data folder dataFolder, and
// returns what it printed as "name<TAB>value" lines; an empty map when it failed.
QMap<QString, QString> StartAsSeller(const QString& dataFolder, const char* step,
                                     const StandIn& standIn) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("KORVANE_TEST_DATA_DIR", dataFolder);
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  program.start(QCoreApplication::applicationFilePath(),
                {kSellerStepOption, step, QString::fromStdString(standIn.marketBase())});
  if (!program.waitForFinished(180000) || program.exitStatus() != QProcess::NormalExit ||
      program.exitCode() != 0) {
    qWarning("seller step %s ended with %d", step, program.exitCode());
    return {};
  }
  QMap<QString, QString> seen;
  for (const QString& line : QString::fromUtf8(program.readAllStandardOutput()).split('\n')) {
    const qsizetype tab = line.indexOf('\t');
    if (tab > 0) seen[line.left(tab)] = line.mid(tab + 1);
  }
  return seen;
}

// The value of the cookie name among "; "-joined pairs; empty when it is not there.
QString CookieValue(const QString& pairs, const QString& name) {
  for (const QString& pair : pairs.split("; ")) {
    if (pair.startsWith(name + '=')) return pair.mid(name.size() + 1);
  }
  return {};
}

// What the profile's cookie file in dataFolder holds, as "name=value" pairs joined by "; ".
QString KeptCookies(const QString& dataFolder) {
  QStringList pairs;
  for (const QNetworkCookie& cookie : ReadKeptCookies(dataFolder + "/browser/Cookies")) {
    pairs.append(QString::fromUtf8(cookie.name() + '=' + cookie.value()));
  }
  return pairs.join("; ");
}

}  // namespace

class LoginWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { standIn_ = std::make_unique<StandIn>(); }
  void cleanupTestCase() { standIn_.reset(); }
  // Each test starts logged out: the windows share one profile for the whole run.
  void init() { BrowserProfile::Shared()->cookieStore()->deleteAllCookies(); }

  // Neither window's browser has a page (so no browser engine runs for it) until a command
  // first needs it; what is set on it before is kept for then.
  void browsersStartOnlyWhenFirstUsed() {
    LoginRig rig(*standIn_);
    rig.form1.show();
    rig.form4.show();
    struct Window {
      QWidget* window;
      Browser* browser;
    } windows[] = {{&rig.form1, &rig.form1.WebBrowser1()}, {&rig.form4, &rig.form4.WebBrowser1()}};
    for (const Window& w : windows) {
      auto* view = w.window->findChild<QWebEngineView*>("WebBrowser1");
      QVERIFY(view->findChild<QWebEnginePage*>() == nullptr);
      QVERIFY(!view->isVisibleTo(w.window));
      int downloads = 0;
      w.browser->SetSilent(true);
      w.browser->SetDownloadCompleteHandler([&] { ++downloads; });
      QVERIFY(view->findChild<QWebEnginePage*>() == nullptr);

      w.browser->Navigate(FromUtf8(standIn_->marketBase() + "login.html"));
      QVERIFY(view->findChild<QWebEnginePage*>() != nullptr);
      QVERIFY(view->isVisibleTo(w.window));
      QVERIFY(PumpUntil([&] { return w.browser->ReadyState() == 4 && downloads > 0; }));
    }
  }

  void layoutOfTheLoginWindow() {
    LoginRig rig(*standIn_);
    Form4& form4 = rig.form4;
    QCOMPARE(form4.windowTitle(), QString::fromUtf16(u"登录帐号"));
    QVERIFY(!(form4.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form4.windowFlags() & Qt::WindowCloseButtonHint);
    const TwipsScale scale = TwipsScale::ForScreen(form4.screen());
    QCOMPARE(form4.size(), scale.Size(18960, 10950));
    QCOMPARE(form4.Control("Command2").geometry(), scale.Rect(17400, 120, 1455, 375));
    QCOMPARE(form4.Control("Text3").geometry(), scale.Rect(11880, 120, 4095, 375));
    QCOMPARE(form4.Control("WebBrowser1").geometry().topLeft(),
             scale.Rect(120, 720, 1, 1).topLeft());
    QCOMPARE(form4.Control("Command2").palette().color(QPalette::Button), QColor(255, 224, 192));
    QCOMPARE(form4.Control("Command9").palette().color(QPalette::Button), QColor(255, 192, 192));
    QCOMPARE(form4.Control("Label4").palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QVERIFY(!form4.Control("Command2").isEnabled());
    QCOMPARE(qobject_cast<QLineEdit*>(&form4.Control("Text3"))->text(),
             QString::fromUtf16(u"输入网址"));
    QVERIFY(form4.CanOpen());
  }

  void opensOnTheLoginPageAndCapturesPageAndCookieOnSave() {
    LoginRig rig(*standIn_);
    rig.form1.findChild<QPushButton*>("Command4")->click();  // "登录拼多多"
    QVERIFY(rig.form4.IsOpen());
    QCOMPARE(rig.rt.session.loginOpenings, 2);
    QVERIFY(PumpUntil([&] { return rig.Loaded() && rig.Location().contains("/login.html"); }));
    // A window already open only comes to the front: it neither counts nor navigates.
    rig.form1.findChild<QPushButton*>("Command4")->click();
    QCOMPARE(rig.rt.session.loginOpenings, 2);
    QVERIFY(rig.Loaded());
    QCOMPARE(rig.Location(), QString::fromStdString(standIn_->marketBase()) + "login.html");
    QVERIFY(PumpUntil([&] { return rig.form4.Control("Command2").isEnabled(); }));

    // The address box tells where the page is, and follows it.
    const auto addressBox = [&] { return ToQString(rig.form4.GetText("Text3")); };
    QVERIFY(PumpUntil([&] { return addressBox() == rig.Location(); }));
    rig.LogInThroughThePage();
    QVERIFY(PumpUntil([&] { return rig.Loaded() && !rig.Location().contains("login.html"); }));
    QVERIFY(PumpUntil([&] { return addressBox() == rig.Location(); }));
    rig.Click("Command2");  // "保存并退出"
    QVERIFY(!rig.form4.IsOpen());
    QVERIFY(rig.rt.session.loginDone);
    const QString cookie = ToQString(rig.rt.session.loginCookie);
    QVERIFY2(cookie.contains("PDDAccessToken="), qPrintable(cookie));
    const QString captured = ToQString(rig.rt.session.capturedPageHtml);
    QVERIFY2(captured.startsWith("<head>"), qPrintable(captured.left(200)));
    QVERIFY2(captured.contains(QString::fromUtf16(u"拼多多商城")), qPrintable(captured.left(400)));
  }

  // The session cookie the page's script cannot see (HttpOnly) is captured as well.
  void httpOnlyLoginCookieIsCaptured() {
    LoginRig rig(*standIn_);
    rig.form4.Show();
    QVERIFY(PumpUntil([&] { return rig.form4.Control("Command2").isEnabled(); }));
    rig.LogInThroughThePage();
    QVERIFY(PumpUntil([&] { return rig.Loaded() && !rig.Location().contains("login.html"); }));
    rig.Click("Command2");
    const QStringList pairs = ToQString(rig.rt.session.loginCookie).split("; ");
    QVERIFY2(pairs.filter(QRegularExpression("^PDDAccessToken=.")).size() == 1,
             qPrintable(pairs.join(" | ")));
    QVERIFY2(pairs.filter(QRegularExpression("^pdd_session=[0-9a-f]{32}$")).size() == 1,
             qPrintable(pairs.join(" | ")));
  }

  // Logged in once, the seller is still logged in when the program starts again over the same
  // data folder: the main window's browser reaches the goods page that needs the login, the
  // login window opens on that page itself, and its capture holds the same cookies, HttpOnly
  // session included. Over another folder nobody is logged in.
  void loginIsRememberedAcrossARestart() {
    const QString goodsUrl = QString::fromStdString(standIn_->GoodsUrl(SampleGoodsCase("login")));
    QTemporaryDir seller;
    const QMap<QString, QString> first = StartAsSeller(seller.path(), "log-in", *standIn_);
    const QString token = CookieValue(first.value("loginCookie"), "PDDAccessToken");
    const QString session = CookieValue(first.value("loginCookie"), "pdd_session");
    QVERIFY2(!token.isEmpty() && !session.isEmpty(), qPrintable(first.value("loginCookie")));
    // Written to disk by the time the program has ended, session cookie and all.
    const QString kept = KeptCookies(seller.path());
    QCOMPARE(CookieValue(kept, "PDDAccessToken"), token);
    QCOMPARE(CookieValue(kept, "pdd_session"), session);

    const QMap<QString, QString> again = StartAsSeller(seller.path(), "come-back", *standIn_);
    QVERIFY2(
        again.value("resolved") == goodsUrl,
        qPrintable(again.value("resolved") + " with on disk now: " + KeptCookies(seller.path())));
    QCOMPARE(again.value("location"), goodsUrl);
    QCOMPARE(again.value("goods page"), QString("yes"));
    QCOMPARE(CookieValue(again.value("loginCookie"), "PDDAccessToken"), token);
    QCOMPARE(CookieValue(again.value("loginCookie"), "pdd_session"), session);

    QTemporaryDir stranger;
    const QMap<QString, QString> other = StartAsSeller(stranger.path(), "come-back", *standIn_);
    QVERIFY2(other.value("resolved").contains("/login.html?from="),
             qPrintable(other.value("resolved")));
    QVERIFY2(other.value("location").contains("/login.html?from="),
             qPrintable(other.value("location")));
    QCOMPARE(other.value("goods page"), QString("no"));
    QCOMPARE(CookieValue(other.value("loginCookie"), "pdd_session"), QString());
  }

  void waitingFetchGetsTheNewCapture() {
    LoginRig rig(*standIn_);
    const SampleGoods goods = SampleGoodsCase("login");
    const QString goodsUrl = QString::fromStdString(standIn_->GoodsUrl(goods));
    rig.rt.session.capturedPageHtml = u"an earlier capture";
    // The user: logs in when the login page shows, saves once the goods page has loaded.
    bool loggedIn = false, saved = false;
    QTimer user;
    connect(&user, &QTimer::timeout, [&] {
      if (!rig.form4.IsOpen() || !rig.Loaded()) return;
      if (!loggedIn && rig.Location().contains("/login.html")) {
        loggedIn = true;
        rig.LogInThroughThePage();
      } else if (loggedIn && !saved && rig.Location() == goodsUrl &&
                 rig.form4.Control("Command2").isEnabled()) {
        saved = true;
        rig.Click("Command2");
      }
    });
    user.start(50);
    QTimer::singleShot(60000, [&] { rig.form4.Close(); });  // never wait forever
    const Text page = FetchViaLoginWindow(rig.rt, FromQString(goodsUrl));
    QVERIFY(loggedIn && saved);
    QVERIFY(Contains(page, u"window.rawData="));
    QVERIFY(Contains(page, goods.goodsName));
    QCOMPARE(page, rig.rt.session.capturedPageHtml);
    QCOMPARE(ToQString(rig.rt.session.loginAddress), goodsUrl);
    QVERIFY(ToQString(rig.rt.session.loginCookie).contains("PDDAccessToken="));
  }

  // Wherever the main window stands, and at any scale, the login window opens inside the
  // screen's available area and leaves "退出软件" uncovered, its controls unclipped.
  void opensInsideTheScreenClearOfTheExitButton_data() {
    QTest::addColumn<QPoint>("mainWindowAt");
    QTest::newRow("top left") << QPoint(0, 0);
    QTest::newRow("middle") << QPoint(400, 350);
    QTest::newRow("bottom right") << QPoint(820, 740);
  }
  void opensInsideTheScreenClearOfTheExitButton() {
    QFETCH(QPoint, mainWindowAt);
    LoginRig rig(*standIn_);
    LeaveBusyState(rig.form1);
    const QRect available = rig.form1.screen()->availableGeometry();
    rig.form1.move(mainWindowAt.x() * available.width() / 1600,
                   mainWindowAt.y() * available.height() / 1000);
    rig.form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.form1));
    QWidget& exit = rig.form1.Control("Command6");
    rig.form4.KeepClearOf(&exit);
    rig.form4.Show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.form4));
    const QRect login = rig.form4.frameGeometry();
    QVERIFY2(available.contains(login), qPrintable(QString("%1,%2 %3x%4")
                                                       .arg(login.x())
                                                       .arg(login.y())
                                                       .arg(login.width())
                                                       .arg(login.height())));
    QVERIFY(!login.intersects(QRect(exit.mapToGlobal(QPoint(0, 0)), exit.size())));
    QList<QWidget*> row;
    for (const char* name : {"Label4", "Command9", "Command8", "Command5", "Command6", "Command3",
                             "Command4", "Text3", "Command7", "Command2"}) {
      QWidget& control = rig.form4.Control(name);
      QVERIFY2(rig.form4.rect().contains(control.geometry()), name);
      for (QWidget* other : row) QVERIFY2(!other->geometry().intersects(control.geometry()), name);
      row << &control;
    }
    const QRect browser = rig.form4.Control("WebBrowser1").geometry();
    QVERIFY(rig.form4.rect().contains(browser));
    for (QWidget* control : row) QVERIFY(!control->geometry().intersects(browser));
    // The seller can make it larger or smaller.
    QVERIFY(rig.form4.minimumSize() != rig.form4.maximumSize());
    rig.form4.Close();
  }

  void closeButtonCapturesAsWell() {
    LoginRig rig(*standIn_);
    rig.form4.Show();
    QVERIFY(PumpUntil([&] { return rig.Loaded() && rig.Location().contains("/login.html"); }));
    rig.form4.windowHandle()->close();  // the window's own close button
    QVERIFY(!rig.form4.IsOpen());
    QVERIFY(rig.rt.session.loginDone);
    QVERIFY(Contains(rig.rt.session.capturedPageHtml, u"手机号登录后查看商品详情"));
    // Opening again starts from the design state and counts.
    rig.form4.Show();
    QCOMPARE(rig.rt.session.loginOpenings, 3);
    QVERIFY(!rig.form4.Control("Command2").isEnabled());
    rig.form4.Close();
  }

  void savingAPageStillLoadingAsksFirst() {
    LoginRig rig(*standIn_);
    LocalWebServer slow;
    slow.RouteHtml("/slow", "<html><body>slow</body></html>", 60000);
    QStringList asked;
    QList<MessageAnswer> answers = {MessageAnswer::kCancel, MessageAnswer::kOk};
    rig.form1.SetMessageAnswerer([&](QMessageBox& box) {
      asked.append(box.text());
      return answers.takeFirst();
    });
    rig.form4.Show();
    QVERIFY(PumpUntil([&] { return rig.form4.Control("Command2").isEnabled(); }));
    rig.form4.SetText("Text3", FromQString(slow.Url("/slow")));
    rig.Click("Command7");  // "打开网址"
    QVERIFY(PumpUntil([&] { return slow.requests.contains("/slow"); }));
    rig.Click("Command2");
    QVERIFY(rig.form4.IsOpen());
    rig.Click("Command2");
    QVERIFY(!rig.form4.IsOpen());
    const QString question = QString::fromUtf16(u"网页打开未全部完成，是否强制停止并退出？");
    QCOMPARE(asked, QStringList({question, question}));
    QVERIFY(rig.rt.session.loginDone);
  }

  void hiddenBrowserResolvesRedirects_data() {
    QTest::addColumn<QString>("caseName");
    QTest::newRow("script redirect") << "script_redirect";
    QTest::newRow("302 redirect") << "short_redirect";
  }
  void hiddenBrowserResolvesRedirects() {
    QFETCH(QString, caseName);
    LoginRig rig(*standIn_);
    const SampleGoods goods = SampleGoodsCase(caseName.toStdString());
    const Text resolved = ResolveUrlViaBrowser(rig.rt, FromUtf8(standIn_->GoodsUrl(goods)));
    QCOMPARE(ToQString(resolved), QString::fromStdString(standIn_->marketBase() +
                                                         "goods.html?goods_id=" + goods.goodsId));
  }

 private:
  std::unique_ptr<StandIn> standIn_;
};

}  // namespace korvane::testing

namespace korvane::testing {
namespace {

void Print(const char* name, const QString& value) {
  std::printf("%s\t%s\n", name, value.toUtf8().constData());
}

// One start of the program for loginIsRememberedAcrossARestart, as its seller would use it:
// "log-in" logs in through the login window and saves; "come-back" looks at the goods page
// that needs the login, first with the main window's browser, then as a lookup opens the login
// window on it, and saves. Prints what it saw; 1 when a step could not be done.
int RunSellerStep(std::string_view step, const std::string& marketBase) {
  LoginRig rig(marketBase);
  if (step == "log-in") {
    rig.form4.Show();
    if (!PumpUntil([&] { return rig.form4.Control("Command2").isEnabled(); })) return 1;
    rig.LogInThroughThePage();
    if (!PumpUntil([&] { return rig.Loaded() && !rig.Location().contains("login.html"); })) {
      return 1;
    }
    rig.Click("Command2");
    Print("loginCookie", ToQString(rig.rt.session.loginCookie));
    return 0;
  }
  if (step != "come-back") return 1;
  const SampleGoods goods = SampleGoodsCase("login");
  const Text goodsUrl = FromUtf8(marketBase + goods.path);
  Print("resolved", ToQString(ResolveUrlViaBrowser(rig.rt, goodsUrl)));
  QString location;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!location.isEmpty() || !rig.form4.IsOpen() || !rig.Loaded() ||
        !rig.form4.Control("Command2").isEnabled()) {
      return;
    }
    location = rig.Location();
    rig.Click("Command2");
  });
  user.start(50);
  QTimer::singleShot(60000, [&] { rig.form4.Close(); });  // never wait forever
  const Text page = FetchViaLoginWindow(rig.rt, goodsUrl);
  Print("location", location);
  Print("goods page", Contains(page, goods.goodsName) ? "yes" : "no");
  Print("loginCookie", ToQString(rig.rt.session.loginCookie));
  return 0;
}

}  // namespace
}  // namespace korvane::testing

int main(int argc, char** argv) {
  korvane::testing::WindowTestProcess process(argc, argv);
  if (argc == 4 && std::string_view(argv[1]) == korvane::testing::kSellerStepOption) {
    return korvane::testing::RunSellerStep(argv[2], argv[3]);
  }
  korvane::testing::LoginWindowTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "login_window_test.moc"

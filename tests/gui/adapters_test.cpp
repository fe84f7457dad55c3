// The Qt adapters on their own: event pump, registry file, file filter and dialog, shell,
// twips and the WebEngine browser against a loopback server.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <ctime>

#include "platform/curl/curl_http_client.h"
#include "platform/qt/browser_profile.h"
#include "platform/qt/qt_file_dialog.h"
#include "platform/qt/qt_registry.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/twips.h"
#include "platform/qt/web_engine_browser.h"
#include "testing/port_contracts.h"
#include "testing/raw_server.h"
#include "tests/gui/gui_test_support.h"
#include "text/error.h"

namespace korvane::testing {
namespace {

// The last segment is the name of the value, the segments before it are the key that holds it.
const Text kEmulationPath =
    u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\"
    u"FEATURE_BROWSER_EMULATION\\Korvane.exe";

// Records the addresses the desktop was asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT

 public slots:
  // Found by its name, which shellOpensOnlyWebAddresses hands to setUrlHandler as the string
  // "Open". It must therefore stay a slot, and renaming it means changing that string too.
  void Open(const QUrl& url) { opened.append(url.toString()); }

 public:
  // Kept in the order of the calls, so a test can compare sequence and count at once.
  QStringList opened;
};

// The registry in a file of its own, under the same contract as the fake and the console's.
class QtRegistryRig : public RegistryRig {
 public:
  QtRegistryRig() : registry_(dir_.filePath("registry.ini")) {}
  Registry& Store() override { return registry_; }

 private:
  QTemporaryDir dir_;
  QtRegistry registry_;
};

}  // namespace

class AdaptersTest : public QObject {
  Q_OBJECT

 private slots:
  void pumpBlocksBrieflyInsteadOfSpinning() {
    QtEventPump pump;
    QElapsedTimer wall;
    // std::clock counts the processor time of the whole process, while QElapsedTimer counts real
    // time. A pump that sleeps lets the two drift apart; one that spins keeps them close together.
    const std::clock_t cpuStart = std::clock();
    wall.start();
    for (int i = 0; i < 30; ++i) pump.ProcessEvents();
    const qint64 elapsed = wall.elapsed();
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    // Thirty calls in at least 150 ms means 5 ms or more per idle call on average, and the upper
    // limit of 3000 ms keeps that average under 100 ms.
    QVERIFY2(elapsed >= 150, qPrintable(QString("30 idle calls took only %1 ms").arg(elapsed)));
    QVERIFY2(elapsed < 3000, qPrintable(QString("30 idle calls took %1 ms").arg(elapsed)));
    QVERIFY2(cpuMs < elapsed / 2.0,
             qPrintable(QString("%1 ms CPU in %2 ms").arg(cpuMs).arg(elapsed)));
  }

  // The answer comes 150 ms late, while the wait is blocked in the pump, whose longest block
  // is 5 s here: only the request's socket can end that block in time.
  void pumpWakesWhenARequestsAnswerArrives() {
    QtEventPump pump(5000);
    // The client is given the pump, which is how its sockets can take part in the pump's wait.
    CurlHttpClient http({}, &pump);
    testing::RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                              std::chrono::milliseconds(150));
    // The second round uses the same client and pump, so a wake-up that works only for the first
    // request is noticed.
    for (int round = 0; round < 2; ++round) {
      const std::unique_ptr<HttpRequest> request = http.CreateRequest(u"MSXML2.XMLHTTP");
      request->Open("GET", server.Url("/soft/"), true);
      request->Send();
      QElapsedTimer wall;
      wall.start();
      while (request->ReadyState() != 4) pump.ProcessEvents();
      // The limit lies between the 150 ms delay of the answer and the 5000 ms block: a wait that
      // slept through the answer would run well past it.
      QVERIFY2(wall.elapsed() < 2500, qPrintable(QString("took %1 ms").arg(wall.elapsed())));
      QCOMPARE(QByteArray::fromStdString(request->ResponseBody()), QByteArray("ok"));
    }
  }

  void pumpHandsPendingEventsOver() {
    QtEventPump pump;
    bool ran = false;
    // A timer of zero length is due at once, so a single call of ProcessEvents has to run it.
    QTimer::singleShot(0, [&] { ran = true; });
    pump.ProcessEvents();
    QVERIFY(ran);
  }

  void registryKeepsDwordUnderItsValuePath() {
    QTemporaryDir dir;
    const QString file = dir.filePath("registry.ini");
    QtRegistry registry(file);
    // Reading a value that was never written throws; it does not give an empty text.
    QVERIFY_THROWS_EXCEPTION(PlatformError, registry.RegRead(kEmulationPath));
    registry.RegWriteDword(kEmulationPath, 11000);
    QCOMPARE(ToQString(registry.RegRead(kEmulationPath)), QString("11000"));
    // A second adapter (the next run of the program) reads what the first wrote.
    QCOMPARE(ToQString(QtRegistry(file).RegRead(kEmulationPath)), QString("11000"));
    // One more letter at the end names another value, so the stored one must not be found by its
    // beginning.
    QVERIFY_THROWS_EXCEPTION(PlatformError, registry.RegRead(kEmulationPath + u"x"));
    QFile stored(file);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // Looks at the raw file as well: the key's segments must be readable in it and the number must
    // stand there in decimal.
    const QByteArray text = stored.readAll();
    QVERIFY2(text.contains("HKEY_LOCAL_MACHINE") && text.contains("FEATURE_BROWSER_EMULATION") &&
                 text.contains("Korvane.exe=11000"),
             text.constData());
  }

  void registryKeepsTheSettingsContract_data() {
    QTest::addColumn<int>("index");
    const auto cases = RegistryContract();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      QTest::newRow(cases[i].name) << static_cast<int>(i);
    }
  }
  void registryKeepsTheSettingsContract() {
    QFETCH(int, index);
    QtRegistryRig rig;
    Faults faults;
    RegistryContract()[static_cast<std::size_t>(index)].run(rig, faults);
    QVERIFY2(faults.empty(), AllFaults(faults).c_str());
  }

  void registryWriteThatCannotBeStoredFails() {
    QTemporaryDir dir;
    // A plain file takes the place of the folder, so nothing can be created beneath it. The write
    // has to report this by throwing, because a caller would otherwise believe the value was kept.
    QFile blocker(dir.filePath("not-a-folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QtRegistry registry(dir.filePath("not-a-folder/registry.ini"));
    QVERIFY_THROWS_EXCEPTION(PlatformError, registry.RegWriteDword(kEmulationPath, 11000));
  }

  void registryDefaultFileFollowsTheEnvironment() {
    qputenv("KORVANE_REGISTRY_FILE", "/tmp/somewhere/registry.ini");
    QCOMPARE(QtRegistry::DefaultFile(), QString("/tmp/somewhere/registry.ini"));
    // With the variable gone the built-in location applies. It stays unset for the tests that run
    // later in this process.
    qunsetenv("KORVANE_REGISTRY_FILE");
    QVERIFY(QtRegistry::DefaultFile().endsWith("/Korvane/registry.ini"));
  }

  void fileFilterBecomesQtEntries_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    // The input is a chain of label|pattern pairs. A pattern list in brackets at the end of a
    // label is not doubled: "A (*.a)|*.a" becomes "A (*.a)". Semicolons between patterns turn into
    // spaces, and entries are joined with ";;".
    QTest::newRow("batch input") << QString::fromUtf16(u"商品网址文件(*.txt)|*.txt")
                                 << QString::fromUtf16(u"商品网址文件 (*.txt)");
    QTest::newRow("several patterns") << "Texts|*.txt;*.csv"
                                      << "Texts (*.txt *.csv)";
    QTest::newRow("two entries") << "A (*.a)|*.a|B|*.b"
                                 << "A (*.a);;B (*.b)";
  }
  void fileFilterBecomesQtEntries() {
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(QtFileFilter(FromQString(filter)), expected);
  }

  void fileDialogReturnsTheChosenFileOrNothing() {
    QTemporaryDir dir;
    const QString chosen = dir.filePath("urls.txt");
    QFile(chosen).open(QIODevice::WriteOnly);
    QtFileDialog dialog;
    for (const bool accept : {true, false}) {
      WhenModalShows<QFileDialog>([&](QFileDialog& box) {
        QVERIFY(box.nameFilters().join(";;").contains("(*.txt)"));
        if (accept) {
          // The name box has the focus, so the file is typed in as a user would.
          box.setDirectory(dir.path());
          box.findChild<QLineEdit*>("fileNameEdit")->setText("urls.txt");
          static_cast<QDialog&>(box).done(QDialog::Accepted);
        } else {
          static_cast<QDialog&>(box).done(QDialog::Rejected);
        }
      });
      const QString answer = ToQString(dialog.ShowOpen(u"商品网址文件(*.txt)|*.txt"));
      QCOMPARE(answer, accept ? chosen : QString());
    }
  }

  void shellOpensOnlyWebAddresses() {
    UrlRecorder recorder;
    for (const char* scheme : {"http", "https", "file", "ftp", "javascript"}) {
      // The schemes that must be refused get a handler too: if one slipped through, it would show
      // up in the recorder and not start a program on the desktop.
      QDesktopServices::setUrlHandler(scheme, &recorder, "Open");
    }
    QtShell shell;
    shell.OpenUrl(u"http://127.0.0.1/help");
    shell.OpenUrl(u"https://example.test/a?b=1");
    shell.OpenUrl(u"file:///etc/passwd");
    shell.OpenUrl(u"ftp://example.test/");
    shell.OpenUrl(u"javascript:alert(1)//http://x");
    shell.OpenUrl(u"HTTP://EXAMPLE.TEST/");
    shell.OpenUrl(u"http:///etc/passwd");
    for (const char* scheme : {"http", "https", "file", "ftp", "javascript"}) {
      // Taken back before the comparison, since a failing QCOMPARE leaves the test at once and the
      // handlers would go on pointing at a destroyed recorder.
      QDesktopServices::unsetUrlHandler(scheme);
    }
    QCOMPARE(recorder.opened, QStringList({"http://127.0.0.1/help", "https://example.test/a?b=1"}));
  }

  void shellStartsProgramsWithoutThisProgramsDescriptors() {
    QTemporaryDir dir;
    const QString marker = dir.filePath("descriptors");
    const QString program = dir.filePath("program.sh");
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script lists its own open descriptors into a .part file and renames that once it is
    // complete. The marker therefore never exists half written, and waiting for its existence is
    // enough.
    script.write(("#!/bin/sh\nls /proc/$$/fd > '" + marker + ".part'; mv '" + marker + ".part' '" +
                  marker + "'\n")
                     .toUtf8());
    script.close();
    // Without the execute permission the script could not be started as a program.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A descriptor opened the way the browser engine opens its own: inheritable.
    const int held = ::open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 are the standard streams, which a started program has anyway, so only a
    // higher number can tell an inherited descriptor from them.
    QVERIFY(held > 2);
    QtShell shell;
    shell.StartProgram(FromQString(program));
    // The descriptor stays open until the script has made its list; closed earlier, it could be
    // missing there for the wrong reason.
    QVERIFY(PumpUntil([&] { return QFile::exists(marker); }, 10000));
    ::close(held);
    QFile listing(marker);
    QVERIFY(listing.open(QIODevice::ReadOnly));
    const QStringList descriptors =
        QString::fromLatin1(listing.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(!descriptors.contains(QString::number(held)), qPrintable(descriptors.join(' ')));
    QCOMPARE(ToQString(shell.ProgramFolder()), QCoreApplication::applicationDirPath() + "/");
  }

  void offscreenRenderingIsNoUsableDisplay() {
    QCOMPARE(QGuiApplication::platformName(), QString("offscreen"));
    QVERIFY(!HasUsableDisplay());
  }

  void twipsScaleWithTheScreen_data() {
    QTest::addColumn<double>("dpi");
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");
    // An inch is 1440 twips, so pixels are twips * dpi / 1440. At 96 dpi one pixel is 15 twips and
    // 11595 gives 773. At 144 dpi 975 gives 97.5, which must round up to 98.
    QTest::newRow("96 dpi, an inch") << 96.0 << 1440 << 96;
    QTest::newRow("96 dpi, 15 twips") << 96.0 << 15 << 1;
    QTest::newRow("96 dpi, main window width") << 96.0 << 11595 << 773;
    QTest::newRow("120 dpi, an inch") << 120.0 << 1440 << 120;
    QTest::newRow("144 dpi, a button") << 144.0 << 975 << 98;
  }
  void twipsScaleWithTheScreen() {
    QFETCH(double, dpi);
    QFETCH(int, twips);
    QFETCH(int, pixels);
    const TwipsScale scale(dpi, dpi);
    QCOMPARE(scale.X(twips), pixels);
    QCOMPARE(scale.Y(twips), pixels);
  }

  void twipsRectanglesThatTouchStillTouch() {
    const TwipsScale scale(96.0, 96.0);
    const QRect left = scale.Rect(5520, 240, 975, 375);
    const QRect right = scale.Rect(6495, 240, 975, 375);
    // The left rectangle ends at 5520 + 975 = 6495 twips, where the right one starts. In pixels it
    // begins at 368 and is 65 wide. QRect::right() is the last column inside, 432, hence the + 1
    // to reach 433.
    QCOMPARE(left.right() + 1, right.left());
  }

  // The cookies a profile's file kept from the last run, as the login capture lists them: the
  // expired ones left out, session cookies kept, every attribute read.
  void keptCookiesAreReadFromTheProfilesFile() {
    QTemporaryDir folder;
    const QString file = folder.filePath("Cookies");
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    // Times in the file count microseconds from 1601-01-01 UTC.
    const auto fileTime = [](const QDateTime& t) {
      // The constant is the number of milliseconds from 1601 to 1970, where Qt starts counting.
      // The factor 1000 then turns milliseconds into microseconds.
      return QByteArray::number((t.toMSecsSinceEpoch() + 11644473600000) * 1000);
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Cut to the full second, so the exact comparison of the expiry date below does not hang on
    // fractions of a second.
    const QDateTime inAMonth = now.addDays(30).addMSecs(-now.time().msec());
    // Three cookies: one that expires in a month, one with has_expires 0 that counts as a session
    // cookie, and one that ran out a minute ago. Their flags differ, so mixed-up columns for
    // secure and HTTP-only would show.
    const QByteArray sql =
        "CREATE TABLE cookies(host_key TEXT, name TEXT, value TEXT, path TEXT, "
        "expires_utc INTEGER, has_expires INTEGER, is_secure INTEGER, is_httponly INTEGER);"
        "INSERT INTO cookies VALUES('127.0.0.1', 'pdd_session', 'abc', '/', " +
        fileTime(inAMonth) +
        ", 1, 0, 1);"
        "INSERT INTO cookies VALUES('.yangkeduo.com', 'PDDAccessToken', 'tok', '/g', 0, 0, 1, 0);"
        "INSERT INTO cookies VALUES('127.0.0.1', 'old', 'x', '/', " +
        fileTime(now.addSecs(-60)) + ", 1, 0, 0);";
    QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed first, so the file is complete and free of this connection when ReadKeptCookies opens
    // it.
    sqlite3_close(db);

    const QList<QNetworkCookie> kept = ReadKeptCookies(file);
    // The expired cookie is gone and the other two come in the order they were inserted, which the
    // indexes below rely on.
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept[0].name(), QByteArray("pdd_session"));
    QCOMPARE(kept[0].value(), QByteArray("abc"));
    QCOMPARE(kept[0].domain(), QString("127.0.0.1"));
    QVERIFY(kept[0].isHttpOnly() && !kept[0].isSecure());
    QCOMPARE(kept[0].expirationDate(), inAMonth);
    QCOMPARE(kept[1].name(), QByteArray("PDDAccessToken"));
    QCOMPARE(kept[1].domain(), QString(".yangkeduo.com"));
    QCOMPARE(kept[1].path(), QString("/g"));
    QVERIFY(kept[1].isSessionCookie() && kept[1].isSecure() && !kept[1].isHttpOnly());

    // A missing file and one that is no database both give an empty list, without an exception.
    QVERIFY(ReadKeptCookies(folder.filePath("none")).isEmpty());
    QFile notADatabase(folder.filePath("garbage"));
    QVERIFY(notADatabase.open(QIODevice::WriteOnly));
    notADatabase.write("not a cookie file at all, but long enough to be read as one");
    notADatabase.close();
    QVERIFY(ReadKeptCookies(notADatabase.fileName()).isEmpty());
  }

  // The profile lives in the data folder this process was given, which only its owner may
  // enter: it holds the seller's login.
  void browserProfileLivesInTheDataFolderForItsOwnerOnly() {
    QWebEngineView view;
    WebEngineBrowser browser(view);
    const QString folder = qEnvironmentVariable("KORVANE_DATA_DIR") + "/browser";
    // The profile is reached through the view's page, so this also shows that the browser object
    // put its own profile there.
    QCOMPARE(view.page()->profile()->persistentStoragePath(), folder);
    QVERIFY(!view.page()->profile()->isOffTheRecord());
    const QFile::Permissions permissions = QFileInfo(folder).permissions();
    QVERIFY(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // One bit for group or others is enough to fail, even if the owner's rights are right.
    QVERIFY(!(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther)));
  }

  void browserFollowsRedirectsToTheFinalAddress() {
    LocalWebServer server;
    LocalWebServer::Reply redirect;
    redirect.status = 302;
    redirect.headers.append(qMakePair(QByteArray("Location"), server.Url("/final").toLatin1()));
    server.Route("/start", redirect);
    server.RouteHtml("/final", "<html><body>final</body></html>");
    QWebEngineView view;
    WebEngineBrowser browser(view);
    int completions = 0;
    browser.SetDownloadCompleteHandler([&] { ++completions; });
    browser.Navigate(FromQString(server.Url("/start")));
    // Navigate must leave the completed state before it returns. Otherwise the wait below would
    // end at once, with the redirect not yet followed.
    QCOMPARE(browser.ReadyState() == 4, false);
    QVERIFY(PumpUntil([&] { return browser.ReadyState() == 4; }));
    QCOMPARE(ToQString(browser.LocationUrl()), server.Url("/final"));
    // At least one, not exactly one: the handler may be called more than once on the way to the
    // final page.
    QVERIFY(completions >= 1);
  }

  void browserReadsCookieAndTheHtmlElement() {
    LocalWebServer server;
    server.RouteHtml("/page",
                     QString::fromUtf16(uR"(<html><head><title>t</title></head><body class=plain>
<p class="kept">商品详情</p><script>document.cookie = "sid=abc; path=/";</script></body></html>)")
                         .toUtf8());
    QWebEngineView view;
    WebEngineBrowser browser(view);
    browser.Navigate(FromQString(server.Url("/page")));
    QVERIFY(PumpUntil([&] { return browser.ReadyState() == 4; }));
    QCOMPARE(ToQString(browser.DocumentCookie()), QString("sid=abc"));
    const QString html = ToQString(browser.HtmlElementInnerHtml());
    // The text is the inside of the html element, so it starts with the head and not with the html
    // tag.
    QVERIFY2(html.startsWith("<head>"), qPrintable(html));
    QVERIFY2(html.contains(QString::fromUtf16(u"<p class=\"kept\">商品详情</p>")),
             qPrintable(html));
    // Checked only up to the equals sign, which leaves open how the engine quotes the value.
    QVERIFY2(html.contains("<body class="), qPrintable(html));
  }

  void browserWithoutHtmlElementGivesEmptyText() {
    LocalWebServer server;
    LocalWebServer::Reply svg;
    // The root of this document is svg, so there is no html element to read. The browser answers
    // with an empty text and does not throw.
    svg.body = R"(<svg xmlns="http://www.w3.org/2000/svg"><text>x</text></svg>)";
    svg.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("image/svg+xml")));
    server.Route("/image.svg", svg);
    QWebEngineView view;
    WebEngineBrowser browser(view);
    browser.Navigate(FromQString(server.Url("/image.svg")));
    QVERIFY(PumpUntil([&] { return browser.ReadyState() == 4; }));
    QCOMPARE(ToQString(browser.HtmlElementInnerHtml()), QString());
  }

  void silentBrowserRaisesNoDialogs() {
    LocalWebServer server;
    server.RouteHtml("/nagging",
                     "<html><body><script>alert('hello'); confirm('sure?');"
                     "document.cookie='after=dialogs';</script></body></html>");
    QWebEngineView view;
    WebEngineBrowser browser(view);
    browser.SetSilent(true);
    browser.Navigate(FromQString(server.Url("/nagging")));
    QVERIFY(PumpUntil([&] { return browser.ReadyState() == 4; }));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The script sets the cookie after both dialogs, so its presence shows that alert and confirm
    // returned and the script ran to its end.
    QVERIFY(ToQString(browser.DocumentCookie()).contains("after=dialogs"));
  }

  void browserIsNotCompleteUntilTheNewPageHasLoaded() {
    LocalWebServer server;
    server.RouteHtml("/first", "<html><body>first</body></html>");
    server.RouteHtml("/slow", "<html><body>slow</body></html>", 1500);
    QWebEngineView view;
    WebEngineBrowser browser(view);
    browser.Navigate(FromQString(server.Url("/first")));
    QVERIFY(PumpUntil([&] { return browser.ReadyState() == 4; }));
    browser.Navigate(FromQString(server.Url("/slow")));
    // The first page left the state at 4, and the new navigation has to clear it straight away.
    QVERIFY(browser.ReadyState() != 4);
    QtEventPump pump;
    // Pumping lets the engine's signals come in while the answer is still held back; none of them
    // may mark the page as complete.
    for (int i = 0; i < 20; ++i) pump.ProcessEvents();
    QVERIFY(browser.ReadyState() != 4);
    QVERIFY(PumpUntil([&] { return browser.ReadyState() == 4; }));
    QCOMPARE(ToQString(browser.LocationUrl()), server.Url("/slow"));
  }

  void navigatingWhileLoadingEndsWithTheNewPage() {
    LocalWebServer server;
    server.RouteHtml("/slow", "<html><body>slow</body></html>", 3000);
    server.RouteHtml("/quick", "<html><body>quick</body></html>");
    QWebEngineView view;
    WebEngineBrowser browser(view);
    browser.Navigate(FromQString(server.Url("/slow")));
    // Waits until the server has seen the request, so the second navigation really interrupts a
    // load under way.
    QVERIFY(PumpUntil([&] { return server.requests.contains("/slow"); }));
    browser.Navigate(FromQString(server.Url("/quick")));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(PumpUntil([&] { return browser.ReadyState() == 4; }));
    QCOMPARE(ToQString(browser.LocationUrl()), server.Url("/quick"));
    // The quick page has to complete by itself: a completion that comes only after the grace
    // period is too late here.
    QVERIFY2(timer.elapsed() < WebEngineBrowser::kStartGraceMilliseconds,
             qPrintable(QString("took %1 ms").arg(timer.elapsed())));
  }

  void stopEndsTheLoad() {
    LocalWebServer server;
    server.RouteHtml("/never", "<html><body>late</body></html>", 60000);
    QWebEngineView view;
    WebEngineBrowser browser(view);
    int completions = 0;
    browser.SetDownloadCompleteHandler([&] { ++completions; });
    browser.Navigate(FromQString(server.Url("/never")));
    QVERIFY(PumpUntil([&] { return server.requests.contains("/never"); }));
    QVERIFY(browser.ReadyState() != 4);
    browser.Stop();
    // No pumping in between: Stop itself sets the state to 4. The address is already that of the
    // page asked for, though its body is held back for a minute.
    QCOMPARE(browser.ReadyState(), 4);
    QCOMPARE(ToQString(browser.LocationUrl()), server.Url("/never"));
    // The handler may be called later than Stop returns, so it gets time in the event loop.
    QVERIFY(PumpUntil([&] { return completions >= 1; }, 10000));
  }

  // Neither loads anything, so neither sends a load signal to wait for.
  void stepWithinTheDocumentCompletesAtOnce_data() {
    QTest::addColumn<QString>("step");
    QTest::newRow("fragment") << "/page#part";
    QTest::newRow("script") << "javascript:void(0)";
  }

  void stepWithinTheDocumentCompletesAtOnce() {
    QFETCH(QString, step);
    LocalWebServer server;
    server.RouteHtml("/page", "<html><body><a id=part>part</a></body></html>");
    QWebEngineView view;
    WebEngineBrowser browser(view);
    browser.Navigate(FromQString(server.Url("/page")));
    QVERIFY(PumpUntil([&] { return browser.ReadyState() == 4; }));
    // The fragment needs the server's address in front of it, while the script goes to the browser
    // as it is.
    browser.Navigate(FromQString(step.startsWith('/') ? server.Url(step) : step));
    QVERIFY(PumpUntil([&] { return browser.ReadyState() == 4; }, 1000));
    // Script leaves the browser where it stood.
    if (!step.startsWith('/')) QCOMPARE(ToQString(browser.LocationUrl()), server.Url("/page"));
  }

  void historyStepsFailWithoutHistory() {
    LocalWebServer server;
    server.RouteHtml("/one", "<html><body>one</body></html>");
    server.RouteHtml("/two", "<html><body>two</body></html>");
    QWebEngineView view;
    WebEngineBrowser browser(view);
    // A new view has no entries in either direction, so both steps have to throw.
    QVERIFY_THROWS_EXCEPTION(PlatformError, browser.GoBack());
    QVERIFY_THROWS_EXCEPTION(PlatformError, browser.GoForward());
    for (const char* path : {"/one", "/two"}) {
      browser.Navigate(FromQString(server.Url(path)));
      QVERIFY(PumpUntil([&] { return browser.ReadyState() == 4; }));
    }
    // On a busy machine the engine may enter the second page into its history a moment after
    // the load has finished.
    QVERIFY(PumpUntil([&] { return view.history()->canGoBack(); }, 5000));
    browser.GoBack();
    // Waits for state and address together, because a state of 4 alone could still be that of the
    // page being left.
    QVERIFY(PumpUntil([&] {
      return browser.ReadyState() == 4 && ToQString(browser.LocationUrl()) == server.Url("/one");
    }));
    // The first page visited is the oldest entry, so there is nothing further back.
    QVERIFY_THROWS_EXCEPTION(PlatformError, browser.GoBack());
    browser.GoForward();
    QVERIFY(PumpUntil([&] {
      return browser.ReadyState() == 4 && ToQString(browser.LocationUrl()) == server.Url("/two");
    }));
  }
};

}  // namespace korvane::testing

// Supplies the program's main function. The .moc file is included after it because the Q_OBJECT
// classes are declared in this source file and not in a header.
KORVANE_GUI_TEST_MAIN(korvane::testing::AdaptersTest)
#include "adapters_test.moc"

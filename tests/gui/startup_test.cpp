// The start of the program against the stand-in service, with the real HTTP client, clock and
// registry file: which base comes first, the help address, the version prompt, and the
// browser-emulation value with its one restart.
#include "app/startup.h"

#include <QCloseEvent>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <memory>

#include "app/qt/form1.h"
#include "platform/codec/iconv_codec.h"
#include "platform/curl/curl_http_client.h"
#include "platform/fakes/fakes.h"
#include "platform/qt/qt_registry.h"
#include "platform/qt/qt_system_info.h"
#include "platform/qt/qt_text.h"
#include "platform/system/std_random.h"
#include "platform/system/system_clock.h"
#include "testing/stand_in.h"
#include "tests/gui/gui_test_support.h"

namespace korvane::testing {
namespace {

const Text kEmulationPath =
    u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\"
    u"FEATURE_BROWSER_EMULATION\\Korvane.exe";

// Counts the close requests a window gets, shown or not.
class CloseCounter : public QObject {
 public:
  int closes = 0;

 protected:
  // The filter sees the event before the window does; returning false lets the window still handle
  // its own close.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) ++closes;
    return false;
  }
};

Settings ServiceSettings(const StandIn& standIn) {
  Settings settings;
  settings.ServiceBaseA = FromUtf8(standIn.serviceBaseA());
  settings.ServiceBaseB = FromUtf8(standIn.serviceBaseB());
  return settings;
}

// One start of the program: a fresh main window over the stand-in and a registry file that
// outlives the start (the next start reads it).
struct StartRig {
  StartRig(const StandIn& standIn, const QString& registryFile)
      : form1(u"Korvane"),
        registry(registryFile),
        codec("GBK"),
        f({.form1 = &form1,
           .webBrowser1 = &form1.WebBrowser1(),
           .http = &http,
           .pump = &pump,
           .clock = &clock,
           .random = &random,
           .registry = &registry,
           .codec = &codec,
           .system = &system},
          ServiceSettings(standIn)) {
    form1.Attach(rt);
    form1.installEventFilter(&closes);
    form1.SetMessageAnswerer([this](QMessageBox& box) {
      messages.append(box.text());
      return answer;
    });
  }

  Form1 form1;
  CurlHttpClient http;
  QtEventPump pump;
  SystemClock clock;
  StdRandom random;
  QtRegistry registry;
  IconvCodec codec;
  QtSystemInfo system;
  fakes::FakeRuntime f;
  Runtime& rt = f.rt;
  CloseCounter closes;
  QStringList messages;
  MessageAnswer answer = MessageAnswer::kOk;
};

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void firstStartWritesTheValueAndRestartsOnce() {
    StandIn standIn;
    QTemporaryDir dir;
    const QString registryFile = dir.filePath("registry.ini");
    {
      StartRig first(standIn, registryFile);
      QCOMPARE(RunStartup(first.rt), StartupOutcome::kRestart);
      QCOMPARE(first.rt.session.primaryBase, FromUtf8(standIn.serviceBaseA()));
      QCOMPARE(first.rt.session.secondaryBase, FromUtf8(standIn.serviceBaseB()));
      QCOMPARE(ToQString(first.rt.session.helpAddress),
               QString::fromStdString(standIn.serviceBaseA() + "vexlo/help.html"));
      QCOMPARE(first.form1.windowTitle(), QString("Korvanev2.5"));
      QCOMPARE(ToQString(first.rt.session.clientId).size(), 32);
      QVERIFY(first.form1.Control("Frame5").isHidden());
      QVERIFY(first.form1.Control("Command7").isEnabled());
      QVERIFY(first.messages.isEmpty());
      QCOMPARE(first.f.shell.started.size(), 1u);
      QCOMPARE(first.f.shell.started[0], first.f.shell.folder + u"Korvane");
      QCOMPARE(first.closes.closes, 1);
      QVERIFY(!first.form1.isVisible());
    }
    QCOMPARE(ToQString(QtRegistry(registryFile).RegRead(kEmulationPath)), QString("11000"));
    // The restarted program finds the value and shows its window.
    StartRig second(standIn, registryFile);
    QCOMPARE(RunStartup(second.rt), StartupOutcome::kShowWindow);
    QVERIFY(second.f.shell.started.empty());
    QCOMPARE(second.closes.closes, 0);
  }

  void silentFirstBaseSwapsTheOrder_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("A answers without the marker") << "A=no-marker";
    QTest::newRow("A never answers") << "A=hang";
  }
  void silentFirstBaseSwapsTheOrder() {
    QFETCH(QString, fault);
    StandInOptions options;
    options.extraArgs = {"--fault", fault.toStdString()};
    StandIn standIn(options);
    QTemporaryDir dir;
    StartRig rig(standIn, dir.filePath("registry.ini"));
    rig.registry.RegWriteDword(kEmulationPath, 11000);
    QCOMPARE(RunStartup(rig.rt), StartupOutcome::kShowWindow);
    QCOMPARE(rig.rt.session.primaryBase, FromUtf8(standIn.serviceBaseB()));
    QCOMPARE(rig.rt.session.secondaryBase, FromUtf8(standIn.serviceBaseA()));
    QCOMPARE(ToQString(rig.rt.session.helpAddress),
             QString::fromStdString(standIn.serviceBaseB() + "vexlo/help.html"));
    QVERIFY(rig.f.shell.started.empty());
  }

  // The window title gives the program's version as 2.5. Version 2.6 brings the prompt, but 2.54
  // does not, although it is larger than 2.5 as a number. The page opens only after OK.
  void newerVersionIsOffered_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("prompted");
    QTest::addColumn<bool>("opened");
    QTest::newRow("2.6, OK") << "2.6" << int(MessageAnswer::kOk) << true << true;
    QTest::newRow("2.6, Cancel") << "2.6" << int(MessageAnswer::kCancel) << true << false;
    QTest::newRow("2.54") << "2.54" << int(MessageAnswer::kOk) << false << false;
  }
  void newerVersionIsOffered() {
    QFETCH(QString, version);
    QFETCH(int, answer);
    QFETCH(bool, prompted);
    QFETCH(bool, opened);
    StandInOptions options;
    options.extraArgs = {"--service-version", version.toStdString()};
    StandIn standIn(options);
    QTemporaryDir dir;
    StartRig rig(standIn, dir.filePath("registry.ini"));
    rig.registry.RegWriteDword(kEmulationPath, 11000);
    rig.answer = static_cast<MessageAnswer>(answer);
    QCOMPARE(RunStartup(rig.rt), StartupOutcome::kShowWindow);
    // Comparing the whole list also catches a second prompt or an unexpected message.
    QCOMPARE(rig.messages, prompted ? QStringList{QString::fromUtf16(u"已有最新版本,请下载更新")}
                                    : QStringList{});
    if (opened) {
      QCOMPARE(rig.f.shell.opened.size(), 1u);
      // The address opened is on B, although A answers and is the primary base in this start.
      QCOMPARE(rig.f.shell.opened[0], FromUtf8(standIn.serviceBaseB()) + u"vexlo");
    } else {
      QVERIFY(rig.f.shell.opened.empty());
    }
  }
};

}  // namespace korvane::testing

KORVANE_GUI_TEST_MAIN(korvane::testing::StartupTest)
#include "startup_test.moc"

// The main window's everyday habits: a pasted list of addresses, a list file dropped on the
// window, the lookup history and the window's place across restarts, and the folder the
// batch's file dialog opens in.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "app/qt/form1.h"
#include "platform/fakes/fakes.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/window_memory.h"
#include "tests/gui/gui_test_support.h"

namespace korvane::testing {
namespace {

constexpr char16_t kGoods1[] = u"https://m.market.test/goods.html?goods_id=1";
constexpr char16_t kGoods2[] = u"https://m.market.test/goods.html?goods_id=2";

// Form1 over fakes only: every fetch but the rule set's answers at once with nothing, no login
// window opens and the hidden browser is a fake, so a whole batch runs within the click.
struct HabitsRig {
  explicit HabitsRig(WindowMemory* memory = nullptr) : form1(u"Korvane") {
    f.form4.canOpen = false;
    // A batch without a rule set looks nothing up.
    f.http.route = [](const Text& url) {
      return Contains(url, u"vexlo/get_lm2.asp") ? fakes::FakeResponse{"vexlo#0#"}
                                                 : fakes::FakeResponse{};
    };
    form1.Attach(f.rt);
    form1.SetMemory(memory);
    LeaveBusyState(form1);
    form1.SetMessageAnswerer([this](QMessageBox& box) {
      messages << box.text();
      return answer;
    });
  }
  QLineEdit& Text2() { return *form1.findChild<QLineEdit*>("Text2"); }
  bool BatchRan() const { return !f.spreadsheet.ops.empty(); }

  Form1 form1;
  fakes::FakeRuntime f{{.form1 = &form1}};
  MessageAnswer answer = MessageAnswer::kOk;
  QStringList messages;
};

// A lookup as the user runs it: into the box, then "查询类目".
void LookUp(HabitsRig& rig, const Text& input) {
  rig.form1.SetText("Text2", input);
  QTest::mouseClick(&rig.form1.Control("Command7"), Qt::LeftButton);
}

QStringList HistoryShown(HabitsRig& rig) {
  return static_cast<QStringListModel*>(rig.Text2().completer()->model())->stringList();
}

}  // namespace

class HabitsTest : public QObject {
  Q_OBJECT

 private slots:
  void pasteOfSeveralLines_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("text2");
    const QString two = ToQString(Text(kGoods1) + u"\r\n\r\n" + kGoods2 + u"\n");
    QTest::newRow("a batch, accepted") << two << true << true << true << QString();
    QTest::newRow("a batch, declined: the first line stays")
        << two << false << true << false << ToQString(kGoods1);
    QTest::newRow("one line with its line end")
        << ToQString(Text(kGoods2) + u"\r\n") << true << false << false << ToQString(kGoods2);
  }
  void pasteOfSeveralLines() {
    QFETCH(QString, pasted);
    QFETCH(bool, accept);
    QFETCH(bool, asked);
    QFETCH(bool, batch);
    QFETCH(QString, text2);
    // By keyboard and by dropping the text on the box: both are pastes.
    for (const bool dropped : {false, true}) {
      HabitsRig rig;
      rig.answer = accept ? MessageAnswer::kOk : MessageAnswer::kCancel;
      rig.Text2().clear();
      if (dropped) {
        QMimeData mime;
        mime.setText(pasted);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Straight to the box: the application would route a drop only during a real drag.
        static_cast<QObject&>(rig.Text2()).event(&drop);
        if (!asked) continue;  // a one-line drop is the line edit's own business
      } else {
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(&rig.Text2(), Qt::Key_V, Qt::ControlModifier);
      }
      // Asked once; a batch run then ends with its own summary.
      QCOMPARE(rig.messages.size(), (asked ? 1 : 0) + (batch ? 1 : 0));
      if (asked) QVERIFY(rig.messages[0].contains(QString::fromUtf16(u"2行")));
      QCOMPARE(rig.BatchRan(), batch);
      if (batch) {
        const std::vector<Text> sent = rig.f.http.SentUrls();
        for (const Text& goods : {Text(kGoods1), Text(kGoods2)}) {
          QVERIFY(std::find(sent.begin(), sent.end(), goods) != sent.end());
        }
        QVERIFY(rig.f.fileDialog.filters.empty());
      } else {
        QCOMPARE(rig.Text2().text(), text2);
      }
    }
  }

  void pasteWhileACommandRunsKeepsTheFirstLineWithoutAsking() {
    HabitsRig rig;
    EnterBusyState(rig.form1, u"正在查询。。。");
    rig.Text2().clear();
    QGuiApplication::clipboard()->setText(ToQString(Text(kGoods1) + u"\n" + kGoods2));
    QTest::keyClick(&rig.Text2(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(rig.messages.isEmpty());
    QVERIFY(!rig.BatchRan());
    QCOMPARE(rig.Text2().text(), ToQString(kGoods1));
  }

  void aDroppedListRunsTheBatchOnIt() {
    QTemporaryDir folder;
    const QString list = folder.filePath(QString::fromUtf16(u"商品网址.txt"));
    HabitsRig rig;
    rig.f.files.files[FromQString(list)] = ToUtf8(Text(kGoods1) + u"\r\n" + kGoods2);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(list)});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&rig.form1, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&rig.form1, &drop);
    QVERIFY(rig.BatchRan());
    QVERIFY(rig.f.fileDialog.filters.empty());
    QCOMPARE(rig.f.files.reads, std::vector<Text>{FromQString(list)});

    // Another kind of file, or a window busy with a command, takes no drop.
    QMimeData picture;
    picture.setUrls({QUrl::fromLocalFile(folder.filePath("shop.png"))});
    QDragEnterEvent refused(QPoint(20, 20), Qt::CopyAction, &picture, Qt::LeftButton,
                            Qt::NoModifier);
    QApplication::sendEvent(&rig.form1, &refused);
    QVERIFY(!refused.isAccepted());
    EnterBusyState(rig.form1, u"正在查询。。。");
    QDragEnterEvent busy(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&rig.form1, &busy);
    QVERIFY(!busy.isAccepted());
  }

  void historyOfLookupsOutlivesARestart() {
    QTemporaryDir folder;
    const QString file = folder.filePath("window.ini");
    {
      WindowMemory memory(file);
      HabitsRig rig(&memory);
      LookUp(rig, u"9212");
      LookUp(rig, kGoods1);
      LookUp(rig, u"abc");   // refused: not worth keeping
      LookUp(rig, u"9212");  // again: moves to the front
      QCOMPARE(HistoryShown(rig), (QStringList{"9212", ToQString(kGoods1)}));
    }
    WindowMemory memory(file);
    HabitsRig rig(&memory);
    QCOMPARE(HistoryShown(rig), (QStringList{"9212", ToQString(kGoods1)}));
    // The list opens under the box, to pick from.
    rig.form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.form1));
    QTest::keyClick(&rig.Text2(), Qt::Key_Down);
    QVERIFY(rig.Text2().completer()->popup()->isVisible());
  }

  void historyKeepsTheNewestTwenty() {
    QTemporaryDir folder;
    WindowMemory memory(folder.filePath("window.ini"));
    for (int i = 1; i <= 25; ++i) memory.AddToHistory(QString::number(i));
    const QStringList history = WindowMemory(folder.filePath("window.ini")).History();
    QCOMPARE(history.size(), 20);
    QCOMPARE(history.first(), "25");
    QCOMPARE(history.last(), "6");
  }

  void windowComesBackWhereItWasLeft() {
    QTemporaryDir folder;
    const QString file = folder.filePath("window.ini");
    {
      WindowMemory memory(file);
      HabitsRig rig(&memory);
      rig.form1.show();
      QVERIFY(QTest::qWaitForWindowExposed(&rig.form1));
      rig.form1.move(140, 90);
      QTest::mouseClick(&rig.form1.Control("Command6"), Qt::LeftButton);  // "退出软件"
    }
    WindowMemory memory(file);
    HabitsRig rig(&memory);
    QCOMPARE(rig.form1.pos(), QPoint(140, 90));
    // A place off every screen (a monitor since removed) is not taken.
    memory.SetPosition(QPoint(-5000, -5000));
    HabitsRig elsewhere(&memory);
    QVERIFY(elsewhere.form1.pos() != QPoint(-5000, -5000));
  }

  void fileDialogOpensInDocumentsThenWhereTheLastListWas() {
    QTemporaryDir folder;
    WindowMemory memory(folder.filePath("window.ini"));
    QtFileDialog first;
    first.SetMemory(&memory);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QCOMPARE(first.StartFolder(), QDir(documents).exists() ? documents : QDir::homePath());
    QDir(folder.path()).mkdir("lists");
    first.RememberList(folder.filePath("lists/a.txt"));

    // The next run's dialog opens there, and shows it.
    QtFileDialog next;
    next.SetMemory(&memory);
    QCOMPARE(next.StartFolder(), folder.filePath("lists"));
    QString shown;
    WhenModalShows<QFileDialog>([&](QFileDialog& dialog) {
      shown = dialog.directory().absolutePath();
      dialog.reject();
    });
    QCOMPARE(next.ShowOpen(u"商品网址文件(*.txt)|*.txt"), Text());
    QCOMPARE(shown, folder.filePath("lists"));
  }
};

}  // namespace korvane::testing

KORVANE_GUI_TEST_MAIN(korvane::testing::HabitsTest)
#include "habits_test.moc"

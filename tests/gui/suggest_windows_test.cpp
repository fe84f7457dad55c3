// "历史记录" and a goods title in "查找类目", in real windows: the history listed newest first,
// narrowed, copied, exported and looked up again; a title shows suggestions with confidence.
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/qt/category_search_window.h"
#include "app/qt/form1.h"
#include "app/qt/history_window.h"
#include "engine/category_tables.h"
#include "platform/fakes/fakes.h"
#include "platform/qt/qt_text.h"
#include "tests/gui/gui_test_support.h"

namespace korvane::testing {
namespace {

Text Scramble(const Text& plain) { return ShiftScramble(plain, ScrambleMode::kScramble); }

const Text kParentUrl = u"http://a.test/soft/vexlo/vexlo_f1.txt?t=12413221";
const Text kLeafUrl = u"http://a.test/soft/vexlo/vexlo_f2.txt?t=12413221";

struct Rig {
  Rig() : form1(u"Korvane 测试") {
    form1.Attach(rt);
    form1.show();
    f.http.Serve(kParentUrl, ToUtf8(u"i100d" + Scramble(u"鞋靴箱包^旅行箱包^") + u"i200d" +
                                    Scramble(u"服饰^男装^") + u"i"));
    f.http.Serve(kLeafUrl, ToUtf8(u"#11*i100d" + Scramble(u"拉杆箱（20寸）") + u"#12*i100d" +
                                  Scramble(u"拉杆箱（24寸）") + u"#21*i200d" + Scramble(u"羽绒服") +
                                  u"#22*i200d" + Scramble(u"衬衫") + u"#"));
    f.history.entries = {
        {0, u"2024-05-10 09:00:00", u"http://m.market.test/goods.html?goods_id=7", u"7",
         u"商务男士长袖衬衫 免烫", u"22", u"服饰==>男装==>衬衫"},
        {0, u"2024-05-10 10:30:00", u"21", u"", u"", u"21", u"服饰==>男装==>羽绒服"},
        {0, u"2024-05-11 08:15:00", u"", u"", u"登机箱 静音万向轮 小号", u"11",
         u"鞋靴箱包==>旅行箱包==>拉杆箱（20寸）"},
    };
  }
  template <typename Window>
  Window* Opened(const char* button) {
    qobject_cast<QPushButton*>(&form1.Control(button))->click();
    auto* window = form1.findChild<Window*>();
    return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
  }
  Form1 form1;
  QtEventPump pump;
  fakes::FakeRuntime f{{.form1 = &form1, .webBrowser1 = &form1.WebBrowser1(), .pump = &pump}};
  Runtime& rt = f.rt;
};

void Type(QLineEdit* box, const QString& text) {
  for (const QChar unit : text) {
    QInputMethodEvent commit;
    commit.setCommitString(QString(unit));
    QApplication::sendEvent(box, &commit);
  }
}

QString Shots() {
  const QByteArray folder = qgetenv("KORVANE_SCREENSHOT_DIR");
  QString shots =
      folder.isEmpty() ? QDir::current().filePath("screenshots") : QString::fromLocal8Bit(folder);
  QDir().mkpath(shots);
  return shots;
}

QStringList Column(QTableWidget& table, int column) {
  QStringList cells;
  for (int r = 0; r < table.rowCount(); ++r) cells << table.item(r, column)->text();
  return cells;
}

class SuggestWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void theHistoryListsNarrowsCopiesExportsAndLooksUpAgain() {
    Rig rig;
    auto* window = rig.Opened<HistoryWindow>("Command14");
    QVERIFY(window);
    auto* box = window->findChild<QLineEdit*>("HistorySearch");
    auto* table = window->findChild<QTableWidget*>("HistoryTable");
    auto* status = window->findChild<QLabel*>("HistoryStatus");
    QCOMPARE(Column(*table, 3), (QStringList{"11", "21", "22"}));  // newest first
    QCOMPARE(status->text(), QStringLiteral("共3条，显示3条"));
    QVERIFY(window->grab().save(Shots() + "/history-window.png", "PNG"));
    QVERIFY(rig.form1.grab().save(Shots() + "/history-button.png", "PNG"));

    Type(box, QStringLiteral("男装 ＳＨＩ"));  // no row holds "shi": nothing shown
    QCOMPARE(table->rowCount(), 0);
    box->clear();
    Type(box, QStringLiteral("男装 衬衫"));
    QCOMPARE(Column(*table, 3), QStringList{"22"});
    window->findChild<QPushButton*>("HistoryCopy")->click();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("2024-05-10 09:00:00\thttp://m.market.test/goods.html?goods_id=7\t"
                            "商务男士长袖衬衫 免烫\t22\t服饰==>男装==>衬衫"));

    box->clear();
    rig.f.spreadsheet.cells.clear();
    window->findChild<QPushButton*>("HistoryExport")->click();
    QCOMPARE(ToQString(rig.f.spreadsheet.cells[{1, 4}]), QStringLiteral("商品名称"));
    QCOMPARE(ToQString(rig.f.spreadsheet.cells[{2, 5}]), QStringLiteral("11"));
    QCOMPARE(ToQString(rig.f.spreadsheet.cells[{4, 3}]), QStringLiteral("7"));

    // A double-click looks the row up again: an address as typed, a learnt example by catID.
    const QPoint at = table->visualItemRect(table->item(0, 0)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(ToQString(rig.form1.GetText("Text2")), QStringLiteral("11"));
    QVERIFY(PumpUntil([&] { return rig.form1.GetCaption("Label3").find(u"20寸") != Text::npos; }));
    // That lookup is in the history now, and the open window shows it on top.
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("11"));
  }

  void aTitleInTheSearchShowsSuggestionsWithTheirConfidence() {
    Rig rig;
    auto* window = rig.Opened<CategorySearchWindow>("Command13");
    QVERIFY(window);
    auto* box = window->findChild<QLineEdit*>("SearchText");
    auto* list = window->findChild<QListWidget*>("SearchList");
    auto* status = window->findChild<QLabel*>("SearchStatus");
    Type(box, QStringLiteral("【包邮】24寸拉杆箱 大容量"));
    QVERIFY(list->count() >= 2);
    QVERIFY(list->item(0)->text().startsWith(
        QStringLiteral("12    鞋靴箱包==>旅行箱包==>拉杆箱（24寸）    置信度 0.")));
    QVERIFY(status->text().startsWith(QStringLiteral("没有完全匹配的类目")));
    QVERIFY(window->grab().save(Shots() + "/category-search-title.png", "PNG"));
    // The history's titles count: a learnt "登机箱" is the 20-inch case.
    box->clear();
    Type(box, QStringLiteral("登机箱 静音万向轮"));
    QVERIFY(list->item(0)->text().startsWith(QStringLiteral("11    ")));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(ToQString(rig.form1.GetText("Text2")), QStringLiteral("11"));
    // Words that match a path still list the matches alone; one download served both.
    box->clear();
    Type(box, QStringLiteral("衬衫"));
    QCOMPARE(list->count(), 1);
    QCOMPARE(status->text(), QStringLiteral("找到1个类目"));
    QCOMPARE(rig.f.http.SentUrls().size() >= 2, true);
  }

  void aRefusedTitleOpensTheSearchWithIt() {
    Rig rig;
    rig.form1.SetText("Text2", u"冬季加厚羽绒服 男");
    // The refusal's box offers the suggestions; OK takes the offer.
    QString asked;
    rig.form1.SetMessageAnswerer([&](QMessageBox& box) {
      asked = box.text();
      return MessageAnswer::kOk;
    });
    qobject_cast<QPushButton*>(&rig.form1.Control("Command7"))->click();
    QVERIFY(asked.contains(QStringLiteral("按标题推荐类目")));
    auto* window = rig.form1.findChild<CategorySearchWindow*>();
    QVERIFY(window);
    QCOMPARE(window->findChild<QLineEdit*>("SearchText")->text(),
             QStringLiteral("冬季加厚羽绒服 男"));
    QVERIFY(PumpUntil([&] { return window->findChild<QListWidget*>("SearchList")->count() > 0; }));
    QVERIFY(window->findChild<QListWidget*>("SearchList")->item(0)->text().startsWith("21    "));
  }
};

}  // namespace
}  // namespace korvane::testing

KORVANE_GUI_TEST_MAIN(korvane::testing::SuggestWindowsTest)
#include "suggest_windows_test.moc"

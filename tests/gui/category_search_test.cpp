// "查找类目" in a real window: typing shows the matches, the keyboard picks one into the main
// window's lookup, "复制catID" copies it.
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/qt/category_search_window.h"
#include "app/qt/form1.h"
#include "engine/category_tables.h"
#include "platform/fakes/fakes.h"
#include "platform/qt/qt_text.h"
#include "tests/gui/gui_test_support.h"

namespace korvane::testing {
namespace {

// Names travel scrambled in the served tables, the ^ between their levels included, while the ids
// and markers around them stay plain.
Text Scramble(const Text& plain) { return ShiftScramble(plain, ScrambleMode::kScramble); }

const Text kParentUrl = u"http://a.test/soft/vexlo/vexlo_f1.txt?t=12413221";
const Text kLeafUrl = u"http://a.test/soft/vexlo/vexlo_f2.txt?t=12413221";

// A client that kept both tables from an earlier run and now reaches no service.
class OfflineHttpClient : public fakes::FakeHttpClient {
 public:
  OfflineHttpClient() { fallback = fakes::FakeResponse{"", 0, false, 0}; }
  std::optional<KeptCopy> Kept(const Text& url) override {
    if (url == kParentUrl)
      return KeptCopy{ToUtf8(u"i100d" + Scramble(u"家用电器^大家电^") + u"i"),
                      {2027, 1, 2, 9, 30, 0}};
    if (url == kLeafUrl)
      return KeptCopy{ToUtf8(u"#11*i100d" + Scramble(u"冰箱") + u"#"), {2027, 1, 2, 9, 45, 0}};
    return std::nullopt;
  }
};

struct SearchRig {
  explicit SearchRig(HttpClient* http = nullptr)
      : form1(u"Korvane 测试"),
        f{{.form1 = &form1, .webBrowser1 = &form1.WebBrowser1(), .http = http, .pump = &pump}} {
    form1.Attach(rt);
    form1.show();
    f.http.Serve(kParentUrl, ToUtf8(u"i100d" + Scramble(u"家用电器^大家电^") + u"i200d" +
                                    Scramble(u"服饰^男装^") + u"i"));
    f.http.Serve(kLeafUrl, ToUtf8(u"#11*i100d" + Scramble(u"冰箱") + u"#12*i100d" +
                                  Scramble(u"双门冰箱") + u"#21*i200d" + Scramble(u"Ｔ恤") +
                                  u"#22*i200d" + Scramble(u"衬衫") + u"#"));
  }
  CategorySearchWindow* Open() {
    qobject_cast<QPushButton*>(&form1.Control("Command13"))->click();
    auto* window = form1.findChild<CategorySearchWindow*>();
    return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
  }
  Form1 form1;
  QtEventPump pump;
  fakes::FakeRuntime f;
  Runtime& rt = f.rt;
};

// Chinese arrives as an input method commits it, a character at a time.
void Type(QLineEdit* box, const QString& text) {
  // Each unit is a commit of its own, so the box holds 冰 before it holds 冰箱 and the window has to
  // cope with half-typed text.
  for (const QChar unit : text) {
    QInputMethodEvent commit;
    commit.setCommitString(QString(unit));
    QApplication::sendEvent(box, &commit);
  }
}

QStringList Rows(QListWidget& list) {
  QStringList rows;
  for (int i = 0; i < list.count(); ++i) rows << list.item(i)->text();
  return rows;
}

class CategorySearchWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void typingShowsMatchesAndTheKeyboardPicksOne() {
    SearchRig rig;
    CategorySearchWindow* window = rig.Open();
    QVERIFY(window);
    QVERIFY(rig.f.http.SentUrls().empty());  // nothing is fetched before a search needs it
    auto* box = window->findChild<QLineEdit*>("SearchText");
    auto* list = window->findChild<QListWidget*>("SearchList");
    auto* copy = window->findChild<QPushButton*>("SearchCopy");
    QCOMPARE(QApplication::focusWidget(), box);

    Type(box, QStringLiteral("冰箱"));
    QCOMPARE(Rows(*list), (QStringList{QStringLiteral("11    家用电器==>大家电==>冰箱"),
                                       QStringLiteral("12    家用电器==>大家电==>双门冰箱")}));
    box->clear();
    Type(box, QStringLiteral("t恤 男装"));
    QCOMPARE(Rows(*list), QStringList{QStringLiteral("21    服饰==>男装==>Ｔ恤")});
    box->clear();
    Type(box, QStringLiteral("洗衣机"));
    QCOMPARE(list->count(), 0);
    QVERIFY(!copy->isEnabled());
    // One download for the life of the window.
    QCOMPARE(rig.f.http.SentUrls().size(), std::size_t{2});

    box->clear();
    Type(box, QStringLiteral("冰箱"));
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(list->currentRow(), 1);
    copy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("12"));

    // Where the other window pictures go: $KORVANE_SCREENSHOT_DIR, else the build folder.
    const QByteArray folder = qgetenv("KORVANE_SCREENSHOT_DIR");
    const QString shots =
        folder.isEmpty() ? QDir::current().filePath("screenshots") : QString::fromLocal8Bit(folder);
    QDir().mkpath(shots);
    QVERIFY(window->grab().save(shots + "/category-search.png", "PNG"));
    QVERIFY(rig.form1.grab().save(shots + "/category-search-button.png", "PNG"));

    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(ToQString(rig.form1.GetText("Text2")), QStringLiteral("12"));
    QVERIFY(
        PumpUntil([&] { return rig.form1.GetCaption("Label3").find(u"双门冰箱") != Text::npos; }));

    // In the list, Enter and a double-click pick too.
    list->setFocus();
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Enter);
    QCOMPARE(ToQString(rig.form1.GetText("Text2")), QStringLiteral("12"));
    rig.form1.SetText("Text2", u"");
    QListWidgetItem* first = list->item(0);
    const QPoint at = list->visualItemRect(first).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(ToQString(rig.form1.GetText("Text2")), QStringLiteral("11"));
  }

  void aFailedDownloadIsToldAndRetriedOnEnter() {
    SearchRig rig;
    // Replaces the answer the rig's constructor set for this URL. The parent table is still
    // served, so one failed table is enough for the error.
    rig.f.http.Serve(kLeafUrl, fakes::FakeResponse{"", 0, true});
    CategorySearchWindow* window = rig.Open();
    QVERIFY(window);
    auto* box = window->findChild<QLineEdit*>("SearchText");
    auto* list = window->findChild<QListWidget*>("SearchList");
    auto* status = window->findChild<QLabel*>("SearchStatus");
    Type(box, QStringLiteral("冰箱"));
    QCOMPARE(status->text(), QStringLiteral("类目表下载失败，按回车重试"));
    QCOMPARE(list->count(), 0);
    // Taken after the failure, so the comparison below measures the Backspace alone.
    const std::size_t sent = rig.f.http.SentUrls().size();
    QTest::keyClick(box, Qt::Key_Backspace);  // no download per key after a failure
    QCOMPARE(rig.f.http.SentUrls().size(), sent);
    rig.f.http.Serve(kLeafUrl, ToUtf8(u"#11*i100d" + Scramble(u"冰箱") + u"#"));
    // Backspace left 冰; this makes it 冰箱 again, and Return then gets the leaf table that is now
    // served.
    Type(box, QStringLiteral("箱"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(Rows(*list), QStringList{QStringLiteral("11    家用电器==>大家电==>冰箱")});
  }

  void withoutTheServiceTheKeptTablesServeAndSaySo() {
    OfflineHttpClient offline;
    SearchRig rig(&offline);
    CategorySearchWindow* window = rig.Open();
    QVERIFY(window);
    auto* box = window->findChild<QLineEdit*>("SearchText");
    auto* list = window->findChild<QListWidget*>("SearchList");
    auto* status = window->findChild<QLabel*>("SearchStatus");
    Type(box, QStringLiteral("冰箱"));
    QCOMPARE(Rows(*list), QStringList{QStringLiteral("11    家用电器==>大家电==>冰箱")});
    // The older of the two tables says from when they are.
    QCOMPARE(status->text(),
             QStringLiteral("离线：类目表来自 2027-01-02 09:30 的缓存  找到1个类目"));
  }
};

}  // namespace
}  // namespace korvane::testing

KORVANE_GUI_TEST_MAIN(korvane::testing::CategorySearchWindowTest)
#include "category_search_test.moc"

// The main window as the user sees it: its controls and their look, the busy state, the
// click-to-empty boxes, the small commands and the message boxes.
#include "app/qt/form1.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <memory>

#include "platform/bug_log.h"
#include "platform/fakes/fakes.h"
#include "platform/form_texts.h"
#include "platform/qt/lazy_web_engine_browser.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/twips.h"
#include "testing/port_contracts.h"
#include "tests/gui/gui_test_support.h"
#include "text/error.h"

namespace korvane::testing {
namespace {

// Form1 with fakes behind it, so its commands can be watched.
struct MainWindowRig {
  // The body runs once all members exist, so rt is already bound when form1 is attached to it. The
  // form is shown because several tests check isVisible(), which needs a shown window.
  MainWindowRig() : form1(u"Korvane 测试") {
    form1.Attach(rt);
    form1.show();
  }
  // form1 and pump come before f, which is given their addresses, and rt comes last because it
  // refers into f. Destruction runs the other way round, so the form outlives the fakes.
  Form1 form1;
  QtEventPump pump;
  fakes::FakeRuntime f{{.form1 = &form1, .webBrowser1 = &form1.WebBrowser1(), .pump = &pump}};
  Runtime& rt = f.rt;
};

// The window under the same contract as the fake and the console view.
class Form1ViewRig : public ViewRig {
 public:
  Form1ViewRig() : form1_(u"Korvane") { form1_.show(); }
  MainWindow& View() override { return form1_; }
  ResultLines Lines() override {
    return {form1_.GetCaption("Label2"), form1_.GetCaption("Label3"), form1_.GetCaption("Label6")};
  }
  bool Closed() override { return !form1_.isVisible(); }
  void AnswerOk() override {
    form1_.SetMessageAnswerer([](QMessageBox&) { return MessageAnswer::kOk; });
  }

 private:
  Form1 form1_;
};

// Reads the colour a widget asks for through its palette; what is really painted has to be checked
// on a grabbed picture.
QColor Role(QWidget& widget, QPalette::ColorRole role) { return widget.palette().color(role); }

}  // namespace

namespace {

// How many processes name this one as their parent.
int ChildProcesses() {
  // Counts direct children only, by reading each process's stat entry. Without a /proc folder the
  // list is empty and the result is 0.
  int children = 0;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    QFile stat("/proc/" + entry + "/stat");
    // Names that are not numbers, such as "self", convert to 0 and are skipped. A process that
    // ended after the listing can no longer be opened and is skipped too.
    if (entry.toInt() <= 0 || !stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or a ')', so the split
    // starts after the last one. "812 (a b) S 700 ..." leaves "S 700 ...", where field 0 is the
    // state and field 1 the parent's id. An empty read gives a single field and fails the size
    // check.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1 && fields[1].toLongLong() == QCoreApplication::applicationPid()) {
      ++children;
    }
  }
  return children;
}

}  // namespace

class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void keepsTheViewContract_data() {
    QTest::addColumn<int>("index");
    const auto cases = MainWindowContract();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      QTest::newRow(cases[i].name) << static_cast<int>(i);
    }
  }
  void keepsTheViewContract() {
    QFETCH(int, index);
    Form1ViewRig rig;
    Faults faults;
    MainWindowContract()[static_cast<std::size_t>(index)].run(rig, faults);
    QVERIFY2(faults.empty(), AllFaults(faults).c_str());
  }
  void controlsCarryTheirDesignerNamesAndTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const char16_t* text) {
      QTest::newRow(name) << QString(name) << QString::fromUtf16(text);
    };
    row("Text2", u"输入拼多多商品网址或catID");
    row("Command7", u"查询类目");
    row("Command2", u"批量查询");
    row("Label5", u"怎样找catID");
    row("Label2", u"商品名：");
    row("Label3", u"商品类目：");
    row("Label4", u"正在查询。。。");
    row("Text1", u"输入查询有误的网址");
    row("Option1", u"没有类目");
    row("Option2", u"类目有误");
    row("Command8", u"提交错误类目");
    row("Label1", u"不输网址即为提交当前查询的网址");
    row("Command4", u"登录拼多多");
    row("Command3", u"复制淘宝商品软件");
    row("Command6", u"退出软件");
  }
  void controlsCarryTheirDesignerNamesAndTexts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    Form1 form1(u"Korvane");
    auto* control = form1.findChild<QWidget*>(name);
    QVERIFY2(control != nullptr, qPrintable(name));
    QString shown;
    // A box starts empty under its greyed hint, so the first paste is the input itself.
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
      QVERIFY(box->text().isEmpty());
      shown = box->placeholderText();
    }
    if (auto* label = qobject_cast<QLabel*>(control)) shown = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) shown = button->text();
    QCOMPARE(shown, text);
  }

  void framesAndTheBrowserAreThere() {
    Form1 form1(u"Korvane");
    for (const char* name : {"Frame1", "Frame2", "Frame3", "Frame4", "Frame5"}) {
      QVERIFY2(form1.findChild<QFrame*>(name) != nullptr, name);
    }
    QVERIFY(form1.findChild<QWebEngineView*>("WebBrowser1") != nullptr);
    QVERIFY(form1.findChild<QRadioButton*>("Option2")->isChecked());
    QVERIFY(!form1.findChild<QRadioButton*>("Option1")->isChecked());
  }

  // The shown window starts no browser-engine helper process of its own.
  void theWindowAtRestRunsInOneProcess() {
    Form1 form1(u"Korvane");
    form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form1));
    // Once the show's queued work and a paint are done, nothing is left that could start it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    form1.repaint();
    auto* browser = dynamic_cast<LazyWebEngineBrowser*>(&form1.WebBrowser1());
    QVERIFY(browser != nullptr);
    QVERIFY(!browser->Started());
    QCOMPARE(ChildProcesses(), 0);
  }

  void geometryFollowsTheTwipsOfTheDesign_data() {
    // Left, top, width and height in twips. The positions are relative to the control's parent, as
    // geometry() reports them, so those of controls inside a frame start at the frame's corner.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("Frame3") << "Frame3" << QRect(120, 120, 8775, 2775);
    QTest::newRow("Text2") << "Text2" << QRect(120, 240, 5175, 375);
    QTest::newRow("Command7") << "Command7" << QRect(5520, 240, 975, 375);
    QTest::newRow("Label3") << "Label3" << QRect(360, 960, 8055, 615);
    QTest::newRow("Frame5") << "Frame5" << QRect(1440, 360, 5535, 975);
    QTest::newRow("Command8") << "Command8" << QRect(5040, 240, 1575, 375);
    QTest::newRow("Frame2") << "Frame2" << QRect(9000, 120, 2535, 3615);
    QTest::newRow("Command6") << "Command6" << QRect(240, 2880, 1935, 495);
    QTest::newRow("WebBrowser1") << "WebBrowser1" << QRect(2640, 3000, 615, 495);
  }
  void geometryFollowsTheTwipsOfTheDesign() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    Form1 form1(u"Korvane");
    // The expected pixels come from the scale of the form's own screen, so the test holds at other
    // resolutions. By the usual definition of 1440 twips to the inch, 15 make a pixel at 96 dpi,
    // and a width of 8775 is 585 pixels.
    const TwipsScale scale = TwipsScale::ForScreen(form1.screen());
    QCOMPARE(form1.findChild<QWidget*>(name)->geometry(),
             scale.Rect(twips.x(), twips.y(), twips.width(), twips.height()));
    QCOMPARE(form1.size(), scale.Size(11595, 3795));
  }

  void coloursOfTheDesign() {
    Form1 form1(u"Korvane");
    // The label repeats its frame's colour, so it does not stand out as a box of its own.
    QCOMPARE(Role(form1.Control("Frame3"), QPalette::Window), QColor(255, 192, 192));
    QCOMPARE(Role(form1.Control("Label2"), QPalette::Window), QColor(255, 192, 192));
    QCOMPARE(Role(form1.Control("Command7"), QPalette::Button), QColor(255, 128, 128));
    QCOMPARE(Role(form1.Control("Command4"), QPalette::Button), QColor(255, 128, 0));
    QCOMPARE(Role(form1.Control("Label2"), QPalette::WindowText), QColor(0, 0, 192));
    QCOMPARE(Role(form1.Control("Label5"), QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(form1.Control("Label5").cursor().shape(), Qt::PointingHandCursor);
    // What is drawn, not only what is asked for: an empty spot of the input frame.
    form1.show();
    // The spot lies 8 pixels in from the right edge at half height, clear of the border and of the
    // controls.
    const QImage frame = form1.Control("Frame3").grab().toImage();
    QCOMPARE(QColor(frame.pixel(frame.width() - 8, frame.height() / 2)), QColor(255, 192, 192));
    // The option buttons sit on the panel's colour, not on the style's grey: a spot of their
    // own rectangle right of the text.
    const QImage report = form1.Control("Frame4").grab().toImage();
    for (const char* name : {"Option1", "Option2"}) {
      // geometry() is relative to the parent, so the rectangle can be used directly as a position
      // in the picture of Frame4. The spot is near the top right corner, where the text does not
      // reach.
      const QRect option = form1.Control(name).geometry();
      QCOMPARE(QColor(report.pixel(option.right() - 2, option.top() + 2)), QColor(255, 192, 192));
    }
  }

  void labelsShowMarkupAsText() {
    Form1 form1(u"Korvane");
    // QLabel guesses the format by default and would draw this as bold text and an image. Captions
    // can carry text that came from a server, so each label is pinned to plain text and must give
    // the string back unchanged.
    const Text markup = u"<b>粗体</b><img src=x>";
    for (const char* name : {"Label2", "Label3", "Label4", "Label1", "Label5"}) {
      form1.SetCaption(name, markup);
      QCOMPARE(form1.findChild<QLabel*>(name)->textFormat(), Qt::PlainText);
      QCOMPARE(form1.GetCaption(name), markup);
    }
  }

  void unknownNamesAndWrongKindsFail() {
    Form1 form1(u"Korvane");
    QVERIFY_THROWS_EXCEPTION(UnknownControl, form1.GetText("Text99"));
    QVERIFY_THROWS_EXCEPTION(UnknownControl, form1.SetEnabled("Command99", false));
    QVERIFY_THROWS_EXCEPTION(UnknownControl, form1.GetText("Label2"));
    QVERIFY_THROWS_EXCEPTION(UnknownControl, form1.IsChecked("Text2"));
  }

  void captionOfTheWindow() {
    Form1 form1(u"Korvane");
    // The form's own name stands for the window, so its title goes through the same two calls as
    // the labels.
    form1.SetCaption("Form1", u"Korvanev2.5");
    QCOMPARE(form1.windowTitle(), QString("Korvanev2.5"));
    QCOMPARE(ToQString(form1.GetCaption("Form1")), QString("Korvanev2.5"));
  }

  void busyStateDisablesTheCommandsAndShowsThePanel() {
    MainWindowRig rig;
    Form1& form1 = rig.form1;
    // A new form starts with the busy panel showing, so the test first brings it to the idle
    // state.
    LeaveBusyState(form1);
    QVERIFY(!form1.IsVisible("Frame5"));
    EnterBusyState(form1, u"正在批量查询。。。");
    for (const char* name : {"Command7", "Command2", "Command8"}) {
      QVERIFY2(!form1.Control(name).isEnabled(), name);
    }
    QVERIFY(form1.Control("Frame5").isVisible());
    QCOMPARE(ToQString(form1.GetCaption("Label4")), QString::fromUtf16(u"正在批量查询。。。"));
    // Everything else stays usable while busy.
    for (const char* name : {"Command3", "Command4", "Command6", "Text2", "Text1"}) {
      QVERIFY2(form1.Control(name).isEnabled(), name);
    }
    // Setting a progress also brings up the bar: 3 of 10 becomes value 3 with maximum 10, not a
    // percentage.
    form1.SetProgress(3, 10);
    auto* bar = form1.findChild<QProgressBar*>("ProgressBar1");
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), 3);
    QCOMPARE(bar->maximum(), 10);
    LeaveBusyState(form1);
    for (const char* name : {"Command7", "Command2", "Command8"}) {
      QVERIFY2(form1.Control(name).isEnabled(), name);
    }
    QVERIFY(form1.Control("Frame5").isHidden());
    // isHidden() looks at the bar's own flag. isVisible() would be false anyway inside the hidden
    // panel and would not show that the bar itself was put away.
    QVERIFY(bar->isHidden());
  }

  void escapeOrCancelEndsTheRunningLookup_data() {
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Esc") << false;
    QTest::newRow("取消") << true;
  }

  void escapeOrCancelEndsTheRunningLookup() {
    QFETCH(bool, byButton);
    MainWindowRig rig;
    rig.f.http.fallback = {"", -1};  // nothing ever answers; the fake clock stands still
    rig.form1.SetText("Text2", u"9212");
    bool panelShown = false, buttonShown = false;
    QTimer::singleShot(200, &rig.form1, [&] {
      panelShown = rig.form1.IsVisible("Frame5") && rig.form1.Control("Frame5").isVisible();
      buttonShown = rig.form1.Control("Command9").isVisible();
      if (byButton) {
        QTest::mouseClick(&rig.form1.Control("Command9"), Qt::LeftButton);
      } else {
        QTest::keyClick(&rig.form1.Control("Text2"), Qt::Key_Escape);
      }
    });
    QTest::mouseClick(&rig.form1.Control("Command7"), Qt::LeftButton);

    QVERIFY(panelShown);
    QVERIFY(buttonShown);
    QVERIFY(rig.form1.Control("Frame5").isHidden());
    QVERIFY(rig.form1.Control("Command7").isEnabled());
    // A typed catID sends the rule set and both tables at once; those were cancelled, and
    // nothing was sent after them.
    QCOMPARE(rig.f.http.SentUrls().size(), std::size_t{3});
    QCOMPARE(std::count_if(rig.f.http.log.begin(), rig.f.http.log.end(),
                           [](const auto& entry) { return entry.first == "abort"; }),
             3);
    QCOMPARE(ToQString(rig.form1.GetText("Text2")), QString("9212"));
    QCOMPARE(ToQString(rig.form1.GetCaption("Label3")), QString::fromUtf16(u"商品类目：已取消"));
    // The next command starts afresh.
    rig.f.http.fallback = {};
    rig.form1.SetMessageAnswerer([](QMessageBox&) { return MessageAnswer::kOk; });
    QTest::mouseClick(&rig.form1.Control("Command7"), Qt::LeftButton);
    QVERIFY(rig.f.http.SentUrls().size() > 2);
  }

  // The history list closes when a lookup starts, so the first Esc stops the lookup.
  void aLookupClosesTheHistoryListSoEscCancelsIt() {
    MainWindowRig rig;
    LeaveBusyState(rig.form1);
    rig.f.http.fallback = {"", -1};  // nothing ever answers
    auto* history = rig.form1.findChild<QCompleter*>();
    QVERIFY(history != nullptr);
    static_cast<QStringListModel*>(history->model())->setStringList({"9212", "20117"});
    auto* text2 = rig.form1.findChild<QLineEdit*>("Text2");
    text2->setText("9212");
    QTest::keyClick(text2, Qt::Key_Down);
    QTRY_VERIFY(history->popup()->isVisible());
    bool closedWhileBusy = false;
    QTimer::singleShot(200, &rig.form1, [&] {
      closedWhileBusy = !history->popup()->isVisible();
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : text2,
                      Qt::Key_Escape);
    });
    QTest::mouseClick(&rig.form1.Control("Command7"), Qt::LeftButton);
    QVERIFY(closedWhileBusy);
    QVERIFY(rig.form1.Control("Frame5").isHidden());
    QCOMPARE(ToQString(rig.form1.GetCaption("Label3")), QString::fromUtf16(u"商品类目：已取消"));
  }

  void busyPanelIsShownBeforeTheWindowIs() {
    Form1 form1(u"Korvane");
    // Qt's isVisible() is false for every child of a window not yet shown. The form's IsVisible
    // has to follow the control's own setting instead, so that code running before show() gets the
    // right answer.
    QVERIFY(form1.IsVisible("Frame5"));
    form1.SetVisible("Frame5", false);
    QVERIFY(!form1.IsVisible("Frame5"));
  }

  // The seller corrects an address by clicking into it: nothing typed or pasted is lost.
  void aClickKeepsWhatTheBoxesHold() {
    MainWindowRig rig;
    auto* text2 = rig.form1.findChild<QLineEdit*>("Text2");
    auto* text1 = rig.form1.findChild<QLineEdit*>("Text1");
    const QString address = "https://mobile.example/goods.html?goods_id=1";
    QTest::keyClicks(text2, address);
    QTest::mouseClick(text2, Qt::LeftButton);
    QCOMPARE(text2->text(), address);
    QTest::keyClicks(text1, address);
    QTest::mouseClick(text1, Qt::LeftButton);
    QCOMPARE(text1->text(), address);
  }

  // At start the focus is in the empty box: Ctrl+V and Enter look up exactly what was pasted.
  void aPasteAtStartIsTheWholeInput() {
    MainWindowRig rig;
    LeaveBusyState(rig.form1);
    auto* text2 = rig.form1.findChild<QLineEdit*>("Text2");
    text2->setFocus();
    const QString address = "http://mobile.example/goods.html?goods_id=1";
    QGuiApplication::clipboard()->setText(address);
    QTest::keyClick(text2, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(text2->text(), address);
    // And Enter looks up what was pasted, without a refusal (a catID: no page to open here).
    text2->clear();
    QGuiApplication::clipboard()->setText("9212");
    QTest::keyClick(text2, Qt::Key_V, Qt::ControlModifier);
    int boxes = 0;
    rig.form1.SetMessageAnswerer([&](QMessageBox&) {
      ++boxes;
      return MessageAnswer::kOk;
    });
    QTest::keyClick(text2, Qt::Key_Return);
    QCOMPARE(boxes, 0);
    QVERIFY(!rig.f.http.SentUrls().empty());
    QCOMPARE(text2->text(), QString("9212"));
  }

  void smallCommandsGoToTheShellAndTheLoginWindow() {
    MainWindowRig rig;
    auto click = [&](const char* name) {
      QTest::mouseClick(&rig.form1.Control(name), Qt::LeftButton);
    };
    click("Label5");  // no help address yet
    QVERIFY(rig.f.shell.opened.empty());
    rig.rt.session.helpAddress = u"HTTP://HELP.TEST/";
    click("Label5");
    QVERIFY(rig.f.shell.opened.empty());
    rig.rt.session.helpAddress = u"http://help.test/catid.html";
    click("Label5");
    click("Command3");
    QCOMPARE(rig.f.shell.opened.size(), 2u);
    QCOMPARE(ToQString(rig.f.shell.opened[0]), QString("http://help.test/catid.html"));
    QCOMPARE(rig.f.shell.opened[1], rig.rt.settings.CompanionPageUrl);
    click("Command4");
    QCOMPARE(rig.f.form4.openings, 1);
    QVERIFY(rig.form1.isVisible());
    click("Command6");
    QVERIFY(!rig.form1.isVisible());
  }

  void copyButtonsCopyTheValueAlone_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("copied");
    QTest::newRow("name") << "Label2"
                          << "Command10" << QString::fromUtf16(u"商品名：纯棉 T恤 女")
                          << QString::fromUtf16(u"纯棉 T恤 女");
    QTest::newRow("category") << "Label3"
                              << "Command11" << QString::fromUtf16(u"商品类目：女装==>上衣==>T恤")
                              << QString::fromUtf16(u"女装==>上衣==>T恤");
    QTest::newRow("catID") << "Label6"
                           << "Command12" << QString::fromUtf16(u"catID：9212") << "9212";
    // A colon inside the value is the value's own.
    QTest::newRow("colon in name") << "Label2"
                                   << "Command10" << QString::fromUtf16(u"商品名：套装：上衣+裤")
                                   << QString::fromUtf16(u"套装：上衣+裤");
  }
  void copyButtonsCopyTheValueAlone() {
    QFETCH(QString, label);
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(QString, copied);
    MainWindowRig rig;
    LeaveBusyState(rig.form1);
    auto* copy = qobject_cast<QPushButton*>(&rig.form1.Control(button.toStdString()));
    QVERIFY(copy != nullptr);
    QCOMPARE(copy->text(), QString::fromUtf16(u"复制"));
    QVERIFY2(!copy->isEnabled(), "nothing to copy before a lookup");
    QGuiApplication::clipboard()->setText("before");
    rig.form1.SetCaption(label.toStdString(), FromQString(caption));
    QVERIFY(copy->isEnabled());
    QTest::mouseClick(copy, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    // It says so, and only for a moment.
    QCOMPARE(copy->text(), QString::fromUtf16(u"已复制"));
    QTRY_COMPARE_WITH_TIMEOUT(copy->text(), QString::fromUtf16(u"复制"), 3000);
    rig.form1.SetCaption(label.toStdString(),
                         FromQString(caption.left(caption.indexOf(u'：') + 1)));
    QVERIFY(!copy->isEnabled());
  }

  // A message on the category line is drawn unlike a category and has nothing to copy; it
  // stays selectable.
  void aMessageLooksUnlikeAResult() {
    MainWindowRig rig;
    LeaveBusyState(rig.form1);
    auto* label3 = rig.form1.findChild<QLabel*>("Label3");
    auto& copy = rig.form1.Control("Command11");
    rig.form1.ShowResult({u"裙", u"女装==>连衣裙", u"9212", ShownResult::Kind::kCategory});
    const QColor resultColour = Role(*label3, QPalette::WindowText);
    QCOMPARE(resultColour, QColor(0, 0, 192));
    QVERIFY(!label3->font().italic());
    QVERIFY(copy.isEnabled());
    rig.form1.ShowResult({u"", u"没找到该商品 类目", u"9212", ShownResult::Kind::kMessage});
    QVERIFY(Role(*label3, QPalette::WindowText) != resultColour);
    QVERIFY(label3->font().italic());
    QVERIFY(!copy.isEnabled());
    QVERIFY(!rig.form1.Control("Command10").isEnabled());  // no name either
    QVERIFY(rig.form1.Control("Command12").isEnabled());
    QVERIFY(label3->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    rig.form1.ShowResult({u"裙", u"女装==>连衣裙", u"9212", ShownResult::Kind::kCategory});
    QCOMPARE(Role(*label3, QPalette::WindowText), resultColour);
    QVERIFY(copy.isEnabled());
  }

  // Nothing the seller did not ask for: a catID nobody knows ends on the category line alone.
  void anUnknownTypedCatIdShowsNoMessageBox() {
    MainWindowRig rig;
    int boxes = 0;
    rig.form1.SetMessageAnswerer([&](QMessageBox&) {
      ++boxes;
      return MessageAnswer::kOk;
    });
    // The service answers with a profile; neither its tables nor its script know the catID.
    rig.f.http.route = [](const Text& url) {
      return Contains(url, u"get_lm2.asp") ? fakes::FakeResponse{"vexlo#0#"}
                                           : fakes::FakeResponse{};
    };
    rig.form1.SetText("Text2", u"31415");
    QTest::mouseClick(&rig.form1.Control("Command7"), Qt::LeftButton);
    QCOMPARE(boxes, 0);
    QCOMPARE(ToQString(rig.form1.GetCaption("Label3")),
             QString::fromUtf16(u"商品类目：没找到该商品 类目"));
    QVERIFY(!rig.form1.Control("Command11").isEnabled());
    QVERIFY(rig.form1.findChild<QLabel*>("Label3")->font().italic());
  }

  // A 60-character title wraps onto as many lines as it needs, the window growing to hold
  // it; at its smallest the window keeps the designed layout, and the seller can widen it.
  void theWindowGrowsWithALongNameAndCanBeResized() {
    MainWindowRig rig;
    LeaveBusyState(rig.form1);
    const TwipsScale tw = TwipsScale::ForScreen(rig.form1.screen());
    QCOMPARE(rig.form1.minimumSize(), tw.Size(11595, 3795));
    Text name;
    for (int i = 0; i < 5; ++i) name += u"夏季纯棉短袖T恤女宽松衣";
    QCOMPARE(name.size(), std::size_t{60});
    rig.form1.ShowResult({name, u"女装==>上衣==>T恤==>短袖T恤", u"9212"});
    auto* label2 = rig.form1.findChild<QLabel*>("Label2");
    auto* label3 = rig.form1.findChild<QLabel*>("Label3");
    QVERIFY(label2->height() >= label2->heightForWidth(label2->width()));
    QVERIFY(label2->height() > tw.Y(375));
    QVERIFY(rig.form1.height() > tw.Y(3795));
    QVERIFY(label3->geometry().top() >= label2->geometry().bottom());
    QVERIFY(rig.form1.Control("Label6").geometry().top() >= label3->geometry().bottom());
    QCOMPARE(ToQString(rig.form1.GetCaption("Label2")), ToQString(u"商品名：" + name));

    const int frame2Left = rig.form1.Control("Frame2").x();
    rig.form1.resize(rig.form1.width() + 300, rig.form1.height() + 100);
    QCoreApplication::processEvents();
    QCOMPARE(rig.form1.Control("Frame2").x(), frame2Left + 300);
    QCOMPARE(rig.form1.Control("Command10").x(), tw.Rect(7695, 0, 720, 0).x() + 300);
    QVERIFY(label2->width() > tw.X(8055));
    QVERIFY(label2->height() >= label2->heightForWidth(label2->width()));
    const QRect report = rig.form1.Control("Frame4").geometry();
    QVERIFY(report.bottom() < rig.form1.height());

    // Back to a short name at the smallest size: the design's own places.
    rig.form1.ShowResult({u"裙", u"女装", u"9212"});
    rig.form1.resize(rig.form1.minimumSize());
    QCoreApplication::processEvents();
    QCOMPARE(rig.form1.size(), tw.Size(11595, 3795));
    QCOMPARE(label2->geometry(), tw.Rect(360, 360, 8055, 375));
    QCOMPARE(rig.form1.Control("Frame2").geometry(), tw.Rect(9000, 120, 2535, 3615));
  }

  void resultLinesAreSelectableAndCopyWithTheKeyboard() {
    MainWindowRig rig;
    LeaveBusyState(rig.form1);
    // The keyboard shortcuts below depend on focus, which a widget gets only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&rig.form1));
    const QString category = QString::fromUtf16(u"商品类目：女装==>上衣==>T恤==>短袖T恤");
    rig.form1.SetCaption("Label3", FromQString(category));
    // Both ways of selecting must be on: the mouse flag alone would let the user mark text but not
    // take the focus by keyboard and press Ctrl+A.
    for (const char* name : {"Label2", "Label3", "Label6"}) {
      auto* label = rig.form1.findChild<QLabel*>(name);
      QVERIFY2(label->textInteractionFlags().testFlags(Qt::TextSelectableByMouse |
                                                       Qt::TextSelectableByKeyboard),
               name);
    }
    auto* label3 = rig.form1.findChild<QLabel*>("Label3");
    label3->setFocus();
    QTest::keyClick(label3, Qt::Key_A, Qt::ControlModifier);
    // The selection is the whole caption with its heading, unlike the copy buttons, which take the
    // value alone.
    QCOMPARE(label3->selectedText(), category);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(label3, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), category);
  }

  void busyPanelHidesThePreviousResult() {
    MainWindowRig rig;
    LeaveBusyState(rig.form1);
    rig.form1.SetCaption("Label3", u"商品类目：女装==>上衣");
    // The three result labels and the copy button that belongs to each.
    const char* result[] = {"Label2", "Label3", "Label6", "Command10", "Command11", "Command12"};
    for (const char* name : result) QVERIFY2(rig.form1.Control(name).isVisible(), name);
    // An old result standing beside the busy text could be taken for the answer to the new lookup,
    // so all six go. Leaving the busy state brings them back without a new caption being set.
    EnterBusyState(rig.form1, u"正在查询。。。");
    for (const char* name : result) QVERIFY2(!rig.form1.Control(name).isVisible(), name);
    QVERIFY(rig.form1.Control("Label4").isVisible());
    LeaveBusyState(rig.form1);
    for (const char* name : result) QVERIFY2(rig.form1.Control(name).isVisible(), name);
  }

  // Whatever a command focused meanwhile (a refused report focuses the report box), the next
  // paste goes into the input box.
  void focusReturnsToTheInputBoxAfterEachCommand_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("input");
    // 9212 is accepted as a catID and abc is not, so the rows cover commands that run as well as
    // ones that are turned down early. The focus rule is the same on every path out of a command.
    QTest::newRow("lookup that reports") << "Command7"
                                         << "9212";
    QTest::newRow("refused lookup") << "Command7"
                                    << "abc";
    QTest::newRow("refused report") << "Command8"
                                    << "abc";
    QTest::newRow("batch cancelled") << "Command2"
                                     << "9212";
  }
  void focusReturnsToTheInputBoxAfterEachCommand() {
    QFETCH(QString, command);
    QFETCH(QString, input);
    MainWindowRig rig;
    LeaveBusyState(rig.form1);
    rig.form1.SetMessageAnswerer([](QMessageBox&) { return MessageAnswer::kOk; });
    QVERIFY(QTest::qWaitForWindowActive(&rig.form1));
    rig.form1.SetText("Text2", FromQString(input));
    auto* text1 = rig.form1.findChild<QLineEdit*>("Text1");
    // The focus starts in the other box on purpose; finding it in Text2 at the end then has to be
    // the command's work.
    text1->setFocus();
    QTest::mouseClick(&rig.form1.Control(command.toStdString()), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), &rig.form1.Control("Text2"));
  }

  void enterInTheInputBoxRunsTheLookupWhileItsButtonIsEnabled() {
    MainWindowRig rig;
    LeaveBusyState(rig.form1);
    rig.form1.SetMessageAnswerer([](QMessageBox&) { return MessageAnswer::kOk; });
    auto* text2 = rig.form1.findChild<QLineEdit*>("Text2");
    // Set directly and not by clicking, because a click into the box would empty it.
    text2->setText("9212");
    QTest::keyClick(text2, Qt::Key_Return);
    QVERIFY(!rig.f.http.SentUrls().empty());
    // Read straight after the key, so the lookup has finished by the time the key event returns.
    QCOMPARE(ToQString(rig.form1.GetCaption("Label6")), QString::fromUtf16(u"catID：9212"));
    // Clears the requests of the first lookup, so that a single new one would show up in the check
    // below.
    rig.f.http.log.clear();
    EnterBusyState(rig.form1, u"正在查询。。。");
    // Return and the keypad's Enter are different key codes; the first was used above. Enter must
    // not get round the disabled Command7, or a second lookup would start inside the running one.
    QTest::keyClick(text2, Qt::Key_Enter);
    QVERIFY(rig.f.http.SentUrls().empty());
  }

  void messageBoxesCarryTheTitleAndTheButtonsAsked() {
    MainWindowRig rig;
    QString title, text;
    // Starts with a value the box must not have, so the check for NoIcon passes only if the
    // answerer really ran.
    QMessageBox::Icon icon = QMessageBox::Warning;
    QMessageBox::StandardButtons buttons;
    rig.form1.SetMessageAnswerer([&](QMessageBox& box) {
      title = box.windowTitle();
      text = box.text();
      icon = box.icon();
      buttons = box.standardButtons();
      return MessageAnswer::kCancel;
    });
    // The answerer sees the finished box in place of the user, and its answer comes back as the
    // result of ShowMessage.
    QCOMPARE(rig.form1.ShowMessage(u"已有最新版本,请下载更新", MessageButtons::kOkCancel),
             MessageAnswer::kCancel);
    QCOMPARE(title, QString::fromUtf16(u"Korvane 测试"));
    QCOMPARE(text, QString::fromUtf16(u"已有最新版本,请下载更新"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::Ok | QMessageBox::Cancel);
    // The same answerer runs again and overwrites the captured values; this time a single button
    // was asked for.
    rig.form1.ShowMessage(u"<b>x</b>", MessageButtons::kOk);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  // Qt's own texts are Chinese: the box buttons, and the file dialog the batch opens.
  void qtOwnTextsAreChinese() {
    MainWindowRig rig;
    QStringList buttons;
    rig.form1.SetMessageAnswerer([&](QMessageBox& box) {
      for (QAbstractButton* button : box.buttons()) buttons << button->text();
      return MessageAnswer::kOk;
    });
    rig.form1.ShowMessage(u"已有最新版本,请下载更新", MessageButtons::kOkCancel);
    buttons.sort();
    QCOMPARE(buttons.join('|').remove('&'), QString::fromUtf16(u"取消|确定").remove('&'));

    QFileDialog dialog(&rig.form1);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    auto* box = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(box != nullptr);
    QVERIFY2(box->button(QDialogButtonBox::Open)->text().contains(QString::fromUtf16(u"打开")),
             qPrintable(box->button(QDialogButtonBox::Open)->text()));
    QVERIFY(box->button(QDialogButtonBox::Cancel)->text().contains(QString::fromUtf16(u"取消")));
    // Its sizes and dates follow the system locale, which follows the program, not LANG=C.
    QVERIFY2(QLocale::system().formattedDataSize(100).contains(QString::fromUtf16(u"字节")),
             qPrintable(QLocale::system().formattedDataSize(100)));
    QCOMPARE(QLocale::system().language(), QLocale::Chinese);
    // The C library and child processes keep the user's locale.
    QVERIFY(qEnvironmentVariableIsEmpty("KORVANE_USER_LOCALE"));
    QVERIFY(!qEnvironmentVariable("LC_MESSAGES").startsWith("zh") ||
            qEnvironmentVariable("LANG").startsWith("zh"));
  }

  // A box for a short message is still wide enough for its whole caption.
  void messageBoxesLeaveRoomForTheirCaption() {
    const Text caption = u"Korvane 测试";
    for (const char16_t* message : {u"提交成功", u"输入的商品网址！"}) {
      const auto box = MakeMessageBox(nullptr, caption, message, MessageButtons::kOk);
      box->show();
      QVERIFY(QTest::qWaitForWindowExposed(box.get()));
      // The caption is measured in the font of title bars, not that of the message. The box must
      // be that wide plus a fixed 120 pixels, however short the message is.
      const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
      QVERIFY2(box->width() >= title.horizontalAdvance(ToQString(caption)) + 120,
               qPrintable(QString::number(box->width())));
      box->hide();
    }
  }

  void messageBoxIsModalAndReportsTheButtonPressed() {
    MainWindowRig rig;
    for (const auto& [button, expected] : {std::pair{QMessageBox::Cancel, MessageAnswer::kCancel},
                                           std::pair{QMessageBox::Ok, MessageAnswer::kOk}}) {
      bool sawModal = false;
      WhenModalShows<QMessageBox>([&, button = button](QMessageBox& box) {
        sawModal = box.isModal();
        box.button(button)->click();
      });
      QCOMPARE(rig.form1.ShowMessage(u"网页打开未全部完成，是否强制停止并退出？",
                                     MessageButtons::kOkCancel),
               expected);
      QVERIFY(sawModal);
    }
  }

  // A bug in a button's command: under test it leaves the click; in the released program it is
  // logged with the button's name, the window leaves its busy state and tells the user.
  void aBugInACommandFailsLoudlyUnderTestAndIsLoggedWhenReleased() {
    struct BuggyShell : fakes::FakeShell {
      void OpenUrl(const Text&) override { throw std::out_of_range("slot 99 of 100"); }
    } shell;
    struct RecordingLog : BugLog {
      void Write(const BugReport& report) noexcept override { reports.push_back(report); }
      std::vector<BugReport> reports;
    } log;
    Form1 form1(u"Korvane");
    fakes::FakeRuntime f{{.form1 = &form1, .webBrowser1 = &form1.WebBrowser1(), .shell = &shell}};
    form1.Attach(f.rt);
    QStringList shown;
    form1.SetMessageAnswerer([&](QMessageBox& box) {
      shown << box.text();
      return MessageAnswer::kOk;
    });
    auto& companion = *form1.findChild<QPushButton*>("Command3");

    QVERIFY_THROWS_EXCEPTION(std::out_of_range, companion.click());
    QVERIFY(shown.isEmpty());

    InstallBugLog(&log);
    EnterBusyState(form1, u"正在连接服务器…");
    companion.click();
    InstallBugLog(nullptr);
    QCOMPARE(log.reports.size(), std::size_t{1});
    QCOMPARE(log.reports[0].command, std::string("Command3"));
    QCOMPARE(log.reports[0].type, std::string("std::out_of_range"));
    QCOMPARE(log.reports[0].what, std::string("slot 99 of 100"));
    QCOMPARE(shown, QStringList{QString::fromUtf16(kBugMessage)});
    QVERIFY(form1.IsEnabled("Command7"));
    QVERIFY(!form1.IsVisible("Frame5"));
  }
};

}  // namespace korvane::testing

// The test class with its Q_OBJECT is defined in a .cpp, so the moc output must be included in
// this same file, below the class.
KORVANE_GUI_TEST_MAIN(korvane::testing::Form1Test)
#include "form1_test.moc"

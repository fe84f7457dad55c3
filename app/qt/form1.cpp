#include "app/qt/form1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColor>
#include <QCompleter>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStringListModel>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <algorithm>

#include "app/qt/category_search_window.h"
#include "app/qt/history_window.h"
#include "app/qt/input_box.h"
#include "app/single_lookup.h"
#include "app/small_commands.h"
#include "batch/batch_run.h"
#include "platform/bug_log.h"
#include "platform/form_texts.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/twips.h"
#include "report/report_category_error.h"
#include "text/error.h"
#include "text/guarded.h"

namespace korvane {
namespace {

const QColor kPanel(255, 192, 192);
const QColor kButtonRed(255, 128, 128);
const QColor kButtonOrange(255, 128, 0);
const QColor kResultText(0, 0, 192);
// A message standing where a result would be ("没找到…", "已取消", the guidance): another
// colour and slanted, so it is not read as a category.
const QColor kMessageText(150, 60, 0);
constexpr int kCopiedMilliseconds = 1500;
const QColor kNoteText(0, 0, 255);
const QColor kNoticeText(192, 0, 0);

void Paint(QWidget& widget, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = widget.palette();
  palette.setColor(role, color);
  widget.setPalette(palette);
}

void PaintBackground(QWidget& widget, const QColor& color) {
  Paint(widget, QPalette::Window, color);
  widget.setAutoFillBackground(true);
}

// A frame of the design: an etched border around a filled panel.
QFrame* MakeFrame(QWidget* parent, const QRect& rect) {
  auto* frame = new QFrame(parent);
  frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  frame->setGeometry(rect);
  PaintBackground(*frame, kPanel);
  return frame;
}

// The hint shows greyed while the box is empty; the box's text is only what the seller put in.
QLineEdit* MakeTextBox(QLineEdit* box, const char16_t* hint, const QRect& rect) {
  box->setPlaceholderText(ToQString(hint));
  box->setGeometry(rect);
  return box;
}

QPushButton* MakeButton(QWidget* parent, const char16_t* text, const QRect& rect,
                        const QColor& color) {
  auto* button = new QPushButton(ToQString(text), parent);
  button->setGeometry(rect);
  QPalette palette = button->palette();
  palette.setColor(QPalette::Button, color);
  // The style's pale grey would vanish into the coloured face of a disabled button.
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
  button->setPalette(palette);
  return button;
}

// A label of the design. Its lines are set as closely as the design's bitmap font set them:
// the CJK fonts of other systems reserve far more room above and between lines, and two
// lines would no longer fit the designed height.
class DesignLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    const QFontMetricsF metrics(font());
    const qreal em = QFontInfo(font()).pixelSize();
    const qreal advance = std::min(metrics.lineSpacing(), 1.15 * em);
    const qreal lift = std::max<qreal>(0.0, metrics.ascent() - 0.95 * em);
    QTextLayout layout(text(), font(), this);
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (qreal top = -lift;; top += advance) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width());
      line.setPosition(QPointF(0, top));
    }
    layout.endLayout();
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, QPointF(0, 0));
  }
};

QLabel* MakeLabel(QWidget* parent, const char16_t* text, const QRect& rect,
                  const QColor& textColor) {
  auto* label = new DesignLabel(parent);
  // Goods names and service answers land here; none of them may act as markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(ToQString(text));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(rect);
  PaintBackground(*label, kPanel);
  Paint(*label, QPalette::WindowText, textColor);
  return label;
}

// A result line: selectable by mouse and keyboard with the usual copy menu, and drawn as Qt
// draws it so the selection shows. rightRoom keeps the text clear of the copy button on it.
QLabel* MakeResultLabel(QWidget* parent, const char16_t* text, const QRect& rect, int rightRoom,
                        const QColor& textColor) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(ToQString(text));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setGeometry(rect);
  label->setContentsMargins(0, 0, rightRoom, 0);
  PaintBackground(*label, kPanel);
  Paint(*label, QPalette::WindowText, textColor);
  return label;
}

// The value a result line shows, without its "商品名：" / "商品类目：" / "catID：" lead.
QString ResultValue(const QString& caption) {
  const qsizetype colon = caption.indexOf(QChar(u'：'));
  return (colon < 0 ? caption : caption.mid(colon + 1)).trimmed();
}

QRadioButton* MakeOption(QWidget* parent, const char16_t* text, const QRect& rect) {
  auto* option = new QRadioButton(ToQString(text), parent);
  option->setGeometry(rect);
  // A button fills its background from the Button role, the style's grey, not from Window.
  option->setBackgroundRole(QPalette::Window);
  PaintBackground(*option, kPanel);
  return option;
}

}  // namespace

Form1::Form1(Text appTitle, QWidget* parent)
    : QWidget(parent), appTitle_(std::move(appTitle)), commonDialog1_(this) {
  setObjectName("Form1");
  BuildControls();
}

Form1::~Form1() = default;

template <typename Widget>
Widget* Form1::Add(Widget* widget, const char* name) {
  widget->setObjectName(name);
  controls_.emplace(name, widget);
  return widget;
}

void Form1::BuildControls() {
  const TwipsScale tw = TwipsScale::ForScreen(screen());
  // The designed size is the smallest; the window grows with long names and with the seller.
  designSize_ = tw.Size(11595, 3795);
  setMinimumSize(designSize_);
  resize(designSize_);

  QFrame* frame3 = Add(MakeFrame(this, tw.Rect(120, 120, 8775, 2775)), "Frame3");
  auto* text2 = Add(new InputBox(frame3), "Text2");
  MakeTextBox(text2, form1_texts::kText2Placeholder, tw.Rect(120, 240, 5175, 375));
  connect(text2, &InputBox::severalLinesPasted, this, [this](const QString& pasted) {
    Run([&](Runtime& rt) { OnSeveralLinesPasted(rt, FromQString(pasted)); });
  });
  // A list file dropped anywhere on the window runs the batch on it.
  setAcceptDrops(true);
  QPushButton* command7 =
      Add(MakeButton(frame3, u"查询类目", tw.Rect(5520, 240, 975, 375), kButtonRed), "Command7");
  QPushButton* command2 =
      Add(MakeButton(frame3, u"批量查询", tw.Rect(6720, 240, 975, 375), kButtonRed), "Command2");
  QLabel* label5 =
      Add(MakeLabel(frame3, u"怎样找catID", tw.Rect(7800, 240, 735, 375), kNoteText), "Label5");
  label5->setCursor(Qt::PointingHandCursor);

  QFrame* frame1 = Add(MakeFrame(frame3, tw.Rect(120, 720, 8535, 1935)), "Frame1");
  Add(MakeLabel(frame1, u"", tw.Rect(360, 60, 8055, 285), kNoticeText), "Label7");
  // Each result line has a copy button at its right end that copies the value alone.
  struct ResultLine {
    const char* label;
    const char16_t* start;
    int top, height;
    const char* button;
    int buttonTop, buttonHeight;
  };
  const ResultLine lines[] = {
      {"Label2", form1_texts::kLabel2Start, 360, 375, "Command10", 360, 375},
      {"Label3", form1_texts::kLabel3Start, 960, 615, "Command11", 960, 375},
      {"Label6", form1_texts::kLabel6Start, 1590, 285, "Command12", 1560, 330},
  };
  const QRect buttonColumn = tw.Rect(7695, 0, 720, 0);
  for (const ResultLine& line : lines) {
    QLabel* label =
        Add(MakeResultLabel(frame1, line.start, tw.Rect(360, line.top, 8055, line.height),
                            tw.X(8055 + 360) - buttonColumn.left() + tw.X(60), kResultText),
            line.label);
    QPushButton* copy = Add(MakeButton(frame1, u"复制",
                                       QRect(buttonColumn.left(), tw.Y(line.buttonTop),
                                             buttonColumn.width(), tw.Y(line.buttonHeight)),
                                       kButtonRed),
                            line.button);
    copy->setFocusPolicy(Qt::NoFocus);
    copy->setEnabled(false);
    copyButtons_.emplace(label, copy);
    results_ << label << copy;
    connect(copy, &QPushButton::clicked, this, [label, copy] {
      QGuiApplication::clipboard()->setText(ResultValue(label->text()));
      // Says briefly that it worked; the button keeps its place and size.
      copy->setText(ToQString(u"已复制"));
      QTimer::singleShot(kCopiedMilliseconds, copy, [copy] { copy->setText(ToQString(u"复制")); });
    });
  }
  // The busy panel lies over the result lines; they are hidden while a command runs.
  QFrame* frame5 = Add(MakeFrame(frame1, tw.Rect(1440, 360, 5535, 975)), "Frame5");
  frame5->raise();
  frame5->installEventFilter(this);
  Add(MakeLabel(frame5, form1_texts::kLabel4Start, tw.Rect(360, 360, 4215, 375), kNoteText),
      "Label4");
  // The current wait sits above the caption, which may wrap into a second line.
  Add(MakeLabel(frame5, u"", tw.Rect(360, 75, 4215, 270), kResultText), "Label8");
  progress_ = new QProgressBar(frame5);
  progress_->setObjectName("ProgressBar1");
  progress_->setGeometry(tw.Rect(360, 750, 4215, 165));
  progress_->setTextVisible(false);
  progress_->hide();
  // Esc does the same: both end the running command's current wait.
  QPushButton* command9 =
      Add(MakeButton(frame5, u"取消", tw.Rect(4650, 300, 735, 375), kButtonRed), "Command9");

  QFrame* frame4 = Add(MakeFrame(this, tw.Rect(120, 3000, 8775, 735)), "Frame4");
  Add(MakeTextBox(new QLineEdit(frame4), form1_texts::kText1Placeholder,
                  tw.Rect(240, 240, 2175, 375)),
      "Text1");
  Add(MakeOption(frame4, u"没有类目", tw.Rect(2520, 240, 1215, 375)), "Option1");
  Add(MakeOption(frame4, u"类目有误", tw.Rect(3840, 240, 1095, 375)), "Option2")->setChecked(true);
  QPushButton* command8 = Add(
      MakeButton(frame4, u"提交错误类目", tw.Rect(5040, 240, 1575, 375), kButtonRed), "Command8");
  Add(MakeLabel(frame4, u"不输网址即为提交当前查询的网址", tw.Rect(6840, 240, 1455, 375),
                kNoteText),
      "Label1");

  QFrame* frame2 = Add(MakeFrame(this, tw.Rect(9000, 120, 2535, 3615)), "Frame2");
  QPushButton* command4 = Add(
      MakeButton(frame2, u"登录拼多多", tw.Rect(240, 240, 1935, 495), kButtonOrange), "Command4");
  QPushButton* command3 =
      Add(MakeButton(frame2, u"复制淘宝商品软件", tw.Rect(240, 1120, 1935, 495), kButtonRed),
          "Command3");
  QPushButton* command6 =
      Add(MakeButton(frame2, u"退出软件", tw.Rect(240, 2880, 1935, 495), kButtonRed), "Command6");
  // In the side column's free row, so the designed rows keep their places.
  QPushButton* command13 =
      Add(MakeButton(frame2, u"查找类目", tw.Rect(240, 2000, 935, 495), kButtonRed), "Command13");
  QPushButton* command14 =
      Add(MakeButton(frame2, u"历史记录", tw.Rect(1240, 2000, 935, 495), kButtonRed), "Command14");

  // The small browser only follows addresses for the lookup; it sits behind the error-report
  // frame, where nobody is meant to look at it.
  auto* view = Add(new QWebEngineView(this), "WebBrowser1");
  view->setGeometry(tw.Rect(2640, 3000, 615, 495));
  view->setFocusPolicy(Qt::NoFocus);
  view->lower();
  webBrowser1_ = std::make_unique<LazyWebEngineBrowser>(*view);

  for (QWidget* widget : findChildren<QWidget*>()) designRects_.emplace(widget, widget->geometry());
  FollowBusyPanel(!frame5->isHidden());

  connect(command7, &QPushButton::clicked, this, [this] { RunLookup(); });
  history_ = new QCompleter(this);
  history_->setModel(new QStringListModel(history_));
  history_->setCaseSensitivity(Qt::CaseInsensitive);
  history_->setFilterMode(Qt::MatchContains);
  history_->setMaxVisibleItems(WindowMemory::kHistorySize);
  text2->setCompleter(history_);
  // Enter in the input box is the "查询类目" click, and only while that button could be clicked.
  connect(text2, &QLineEdit::returnPressed, command7, [command7] {
    if (command7->isEnabled()) command7->click();
  });
  connect(command2, &QPushButton::clicked, this, [this] { Run(RunBatchLookup); });
  connect(command8, &QPushButton::clicked, this, [this] { Run(ReportCategoryError); });
  connect(command4, &QPushButton::clicked, this, [this] { Run(OnCommand4); });
  connect(command3, &QPushButton::clicked, this, [this] { Run(OnCommand3); });
  connect(command6, &QPushButton::clicked, this, [this] { Run(OnCommand6); });
  connect(command9, &QPushButton::clicked, this, [this] { CancelRunningCommand(); });
  connect(command13, &QPushButton::clicked, this, [this] { OpenCategorySearch(); });
  connect(command14, &QPushButton::clicked, this, [this] { OpenHistory(); });
  for (QWidget* clickable : {static_cast<QWidget*>(text2), static_cast<QWidget*>(label5)}) {
    clickable->installEventFilter(this);
  }
}

template <typename Command>
void Form1::Run(Command command) {
  if (rt_ == nullptr) return;
  // A command started while another waits (the login button, say) must not take back a
  // cancel meant for the waiting one.
  if (runningCommands_ == 0) rt_->cancel.Clear();
  // The button (or box) that started it names the command in the bug log.
  const std::string name = sender() != nullptr && !sender()->objectName().isEmpty()
                               ? sender()->objectName().toStdString()
                               : std::string("Form1");
  ++runningCommands_;
  bool sound = false;
  try {
    sound = RunCommandAtEntry(name, [&] { command(*rt_); });
  } catch (...) {  // a bug failing loudly still ends this command's count
    --runningCommands_;
    throw;
  }
  --runningCommands_;
  if (!sound) {
    // The command stopped halfway: hand the window back, unless an outer command still waits.
    RunCommandAtEntry(name, [&] {
      if (runningCommands_ == 0) LeaveBusyState(rt_->form1);
      rt_->form1.ShowMessage(kBugMessage, MessageButtons::kOk);
    });
  }
  // The next paste belongs in the input box, whatever the command focused meanwhile.
  Control("Text2").setFocus(Qt::OtherFocusReason);
}

void Form1::OpenCategorySearch(const Text& text) {
  if (rt_ == nullptr) return;
  if (!categorySearch_) {
    categorySearch_ = new CategorySearchWindow(
        *rt_,
        [this] {
          if (runningCommands_ == 0) rt_->cancel.Clear();
        },
        [this](const Text& catId) {
          if (!Control("Command7").isEnabled()) return;
          SetText("Text2", catId);
          RunLookup();
        },
        this);
    categorySearch_->move(frameGeometry().topRight() + QPoint(8, 0));
  }
  categorySearch_->show();
  categorySearch_->raise();
  categorySearch_->activateWindow();
  if (!text.empty()) categorySearch_->Search(text);
}

void Form1::OpenHistory() {
  if (rt_ == nullptr) return;
  if (!historyWindow_) {
    historyWindow_ = new HistoryWindow(
        *rt_,
        [this](const Text& input) {
          if (!Control("Command7").isEnabled()) return;
          SetText("Text2", input);
          RunLookup();
        },
        this);
  }
  historyWindow_->Reload();
  historyWindow_->show();
  historyWindow_->raise();
  historyWindow_->activateWindow();
}

void Form1::FollowBusyPanel(bool panelShown) {
  for (QWidget* widget : results_) widget->setVisible(!panelShown);
}

void Form1::UpdateCopyButton(QLabel& label) {
  if (const auto it = copyButtons_.find(&label); it != copyButtons_.end()) {
    it->second->setEnabled(!ResultValue(label.text()).isEmpty());
  }
}

// The first .txt file among the dropped ones (the batch's own test of the path decides).
QString Form1::DroppedList(const QMimeData& mime) const {
  for (const QUrl& url : mime.urls()) {
    if (url.isLocalFile() && url.toLocalFile().contains(".txt", Qt::CaseInsensitive)) {
      return url.toLocalFile();
    }
  }
  return {};
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedList(*event->mimeData()).isEmpty() && Control("Command2").isEnabled()) {
    event->acceptProposedAction();
  }
}

void Form1::dropEvent(QDropEvent* event) {
  const QString path = DroppedList(*event->mimeData());
  if (path.isEmpty() || !Control("Command2").isEnabled()) return;
  event->acceptProposedAction();
  commonDialog1_.RememberList(path);
  Run([&](Runtime& rt) { RunBatchLookupOnFile(rt, FromQString(path)); });
}

void Form1::CancelRunningCommand() {
  if (rt_ != nullptr && IsVisible("Frame5")) rt_->cancel.Request();
}

// Esc reaches the window from whichever control has the focus, since none of them uses it.
void Form1::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    CancelRunningCommand();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &Control("Frame5")) {
    if (event->type() == QEvent::ShowToParent) FollowBusyPanel(true);
    if (event->type() == QEvent::HideToParent) FollowBusyPanel(false);
    return QWidget::eventFilter(watched, event);
  }
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
      // A click into the input box keeps what it holds: the seller may be correcting it.
      if (widget->objectName() == "Label5") {
        Run(OnLabel5);
      } else {
        ShowHistory();
      }
    }
  }
  if (event->type() == QEvent::KeyPress && watched == &Control("Text2") &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && !history_->popup()->isVisible()) {
    ShowHistory();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QWidget& Form1::Control(std::string_view name) {
  const auto it = controls_.find(name);
  if (it == controls_.end()) {
    throw UnknownControl("main window: no control named " + std::string(name));
  }
  return *it->second;
}

template <typename Widget>
Widget& Form1::ControlAs(std::string_view name) {
  auto* widget = qobject_cast<Widget*>(&Control(name));
  if (widget == nullptr) {
    throw UnknownControl("main window: " + std::string(name) + " is not that kind of control");
  }
  return *widget;
}

Text Form1::GetText(std::string_view name) {
  return FromQString(ControlAs<QLineEdit>(name).text());
}

void Form1::SetText(std::string_view name, const Text& value) {
  auto& box = ControlAs<QLineEdit>(name);
  box.setText(ToQString(value));
  // A text put into a box shows from its beginning, as the user would have typed it.
  box.setCursorPosition(0);
}

Text Form1::GetCaption(std::string_view name) {
  if (name == "Form1") return FromQString(windowTitle());
  QWidget& control = Control(name);
  if (auto* label = qobject_cast<QLabel*>(&control)) return FromQString(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(&control)) return FromQString(button->text());
  throw UnknownControl("main window: " + std::string(name) + " has no caption");
}

void Form1::SetCaption(std::string_view name, const Text& value) {
  if (name == "Form1") {
    setWindowTitle(ToQString(value));
    return;
  }
  QWidget& control = Control(name);
  if (auto* label = qobject_cast<QLabel*>(&control)) {
    label->setText(ToQString(value));
    UpdateCopyButton(*label);
    Relayout();
  } else if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
    button->setText(ToQString(value));
  } else {
    throw UnknownControl("main window: " + std::string(name) + " has no caption");
  }
}

bool Form1::IsEnabled(std::string_view name) { return Control(name).isEnabled(); }

void Form1::SetEnabled(std::string_view name, bool enabled) {
  QWidget& control = Control(name);
  // A disabled button hands its focus on to the next control, which may be the report box.
  const bool hadFocus = !enabled && control.hasFocus();
  control.setEnabled(enabled);
  if (hadFocus) Control("Text2").setFocus(Qt::OtherFocusReason);
}

// A control's own visibility: the window itself may not be shown yet (during the startup).
bool Form1::IsVisible(std::string_view name) { return !Control(name).isHidden(); }

void Form1::SetVisible(std::string_view name, bool visible) { Control(name).setVisible(visible); }

bool Form1::IsChecked(std::string_view name) {
  return ControlAs<QAbstractButton>(name).isChecked();
}

void Form1::SetFocus(std::string_view name) { Control(name).setFocus(Qt::OtherFocusReason); }

Text Form1::InputText() { return GetText("Text2"); }
void Form1::SetInputText(const Text& text) { SetText("Text2", text); }
void Form1::FocusInput() { SetFocus("Text2"); }

void Form1::ShowResult(const ShownResult& result) {
  const ResultLines lines = LinesOf(result);
  SetCaption("Label2", lines.name);
  SetCaption("Label6", lines.catId);
  SetCaption("Label3", lines.category);
  auto& category = ControlAs<QLabel>("Label3");
  const bool message = result.kind == ShownResult::Kind::kMessage;
  Paint(category, QPalette::WindowText, message ? kMessageText : kResultText);
  QFont font = category.font();
  font.setItalic(message);
  category.setFont(font);
  // A copy button is for a value; a message on its line has none.
  if (message) copyButtons_.at(&category)->setEnabled(false);
  Relayout();
}

Text Form1::ReportAddress() { return GetText("Text1"); }
void Form1::SetReportAddress(const Text& text) { SetText("Text1", text); }
void Form1::FocusReportAddress() { SetFocus("Text1"); }
bool Form1::ReportsMissingCategory() { return IsChecked("Option1"); }

void Form1::SetBusy(bool busy) {
  for (const char* name : {"Command7", "Command2", "Command8"}) SetEnabled(name, !busy);
  SetVisible("Frame5", busy);
}

bool Form1::IsBusy() { return !IsEnabled("Command2"); }
void Form1::SetBusyCaption(const Text& caption) { SetCaption("Label4", caption); }
void Form1::SetWaitStep(const Text& step) { SetCaption("Label8", step); }
void Form1::SetServiceNotice(const Text& notice) { SetCaption("Label7", notice); }
void Form1::SetWindowCaption(const Text& caption) { SetCaption("Form1", caption); }

MessageAnswer Form1::ShowMessage(const Text& text, MessageButtons buttons) {
  // The box belongs to the window the user is working in (the login window asks too).
  QWidget* owner = QApplication::activeWindow();
  if (owner == nullptr) owner = this;
  const std::unique_ptr<QMessageBox> box = MakeMessageBox(owner, appTitle_, text, buttons);
  return AskMessageBox(*box, answerer_);
}

void Form1::SetProgress(int value, int maximum) {
  if (maximum <= 0) {
    progress_->hide();
    return;
  }
  progress_->setRange(0, maximum);
  progress_->setValue(std::clamp(value, 0, maximum));
  progress_->show();
}

void Form1::Close() { close(); }

void Form1::SetMemory(WindowMemory* memory) {
  memory_ = memory;
  commonDialog1_.SetMemory(memory);
  if (memory_ == nullptr) return;
  static_cast<QStringListModel*>(history_->model())->setStringList(memory_->History());
  // Back where it stood, unless its title would no longer be on a screen (a monitor gone).
  if (const std::optional<QPoint> position = memory_->Position()) {
    const QRect wanted(*position, QSize(std::min(width(), 200), 30));
    for (const QScreen* screen : QGuiApplication::screens()) {
      if (screen->availableGeometry().contains(wanted)) {
        move(*position);
        break;
      }
    }
  }
}

void Form1::RunLookup() {
  // An open history list would take the first Esc, which belongs to the lookup.
  history_->popup()->hide();
  Text input;
  Guarded([&] { input = GetText("Text2"); });
  LookupResult result;
  Run([&](Runtime& rt) { result = RunSingleLookupWithResult(rt); });
  if (result.suggestForTitle) OpenCategorySearch(input);
  if (historyWindow_) historyWindow_->Reload();
  // Only what was looked up is worth picking again; a refused input is not.
  if (memory_ == nullptr || result.outcome == LookupResult::Outcome::kRefused) return;
  memory_->AddToHistory(ToQString(input));
  static_cast<QStringListModel*>(history_->model())->setStringList(memory_->History());
}

void Form1::ShowHistory() {
  if (history_->model()->rowCount() == 0) return;
  history_->setCompletionPrefix(QString());  // all of it; typing then narrows it down
  history_->complete();
}

void Form1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

// The designed layout at the smallest size. Wider, the input box and the result lines take
// the room and the side column moves right; taller, the result area takes it. The name and
// category lines get the lines their text needs, and the window grows to hold them.
void Form1::Relayout() {
  if (designRects_.empty() || relayingOut_) return;
  relayingOut_ = true;
  const auto design = [&](const char* name) { return designRects_.at(&Control(name)); };
  const int dx = std::max(0, width() - designSize_.width());
  const auto needed = [&](const char* name) {
    auto& label = ControlAs<QLabel>(name);
    const QRect rect = design(name);
    return std::max(0, label.heightForWidth(rect.width() + dx) - rect.height());
  };
  const int extraName = needed("Label2");
  const int extraCategory = needed("Label3");
  const int content = extraName + extraCategory;
  const QSize smallest(designSize_.width(), designSize_.height() + content);
  if (minimumSize() != smallest) setMinimumSize(smallest);
  if (height() < smallest.height()) resize(width(), smallest.height());
  const int dy = std::max(0, height() - designSize_.height());
  const auto place = [&](const char* name, int moveX, int moveY, int growW, int growH) {
    const QRect rect = design(name);
    Control(name).setGeometry(rect.x() + moveX, rect.y() + moveY, rect.width() + growW,
                              rect.height() + growH);
  };
  place("Frame3", 0, 0, dx, dy);
  place("Text2", 0, 0, dx, 0);
  for (const char* name : {"Command7", "Command2", "Label5"}) place(name, dx, 0, 0, 0);
  place("Frame1", 0, 0, dx, dy);
  place("Label7", 0, 0, dx, 0);
  place("Label2", 0, 0, dx, extraName);
  place("Command10", dx, 0, 0, 0);
  place("Label3", 0, extraName, dx, extraCategory);
  place("Command11", dx, extraName, 0, 0);
  place("Label6", 0, content, dx, 0);
  place("Command12", dx, content, 0, 0);
  place("Frame5", dx / 2, 0, 0, 0);
  place("Frame4", 0, dy, dx, 0);
  place("WebBrowser1", 0, dy, 0, 0);
  place("Frame2", dx, 0, 0, dy);
  place("Command6", 0, dy, 0, 0);
  relayingOut_ = false;
}

void Form1::closeEvent(QCloseEvent* event) {
  // A command still running ends its waits, so a batch writes the rows it has.
  if (runningCommands_ > 0) CancelRunningCommand();
  if (memory_ != nullptr) memory_->SetPosition(pos());
  QWidget::closeEvent(event);
}

}  // namespace korvane

#include "login/qt/form4.h"

#include <QCloseEvent>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QUrl>
#include <QWebEngineView>
#include <algorithm>
#include <string>
#include <vector>

#include "login/login_window_events.h"
#include "platform/bug_log.h"
#include "platform/form_texts.h"
#include "platform/qt/qt_setup.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/twips.h"
#include "text/error.h"
#include "text/guarded.h"

namespace korvane {
namespace {

const QColor kHint(255, 0, 0);
const QColor kHelpButton(255, 192, 192);
const QColor kSaveButton(255, 224, 192);

// Changes one role in a copy of the widget's palette, so its other colours stay.
void Paint(QWidget& widget, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = widget.palette();
  palette.setColor(role, color);
  widget.setPalette(palette);
}

// The design size of the client area and of the browser, which fills the rest of it.
constexpr int kWidth = 18960, kHeight = 10950;
// The browser ends at 120 + 18735 = 18855 twips, 105 short of the window's right edge.
// kBrowserLeft also serves as the bottom margin.
constexpr int kBrowserLeft = 120, kBrowserTop = 720, kBrowserWidth = 18735;

}  // namespace

Form4::Form4(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("Form4");
  setWindowTitle(QString::fromUtf16(u"登录帐号"));
  // With CustomizeWindowHint the window gets just the hints listed, so it has no maximize button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  BuildControls();
}

Form4::~Form4() = default;

// Enters the widget under the name by which the event functions find it. The map does not own it:
// each widget is created with this window as parent, and Qt deletes it with the window.
template <typename Widget>
Widget* Form4::Add(Widget* widget, const char* name) {
  widget->setObjectName(name);
  controls_.emplace(name, widget);
  return widget;
}

void Form4::BuildControls() {
  const TwipsScale tw = TwipsScale::ForScreen(screen());
  resize(tw.Size(kWidth, kHeight));

  auto* label4 = Add(new QLabel(this), "Label4");
  label4->setTextFormat(Qt::PlainText);
  label4->setText(QString::fromUtf16(u"登录拼多帐号或验证码，输入后待网页完成后保存退出"));
  label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label4->setGeometry(tw.Rect(240, 240, 4335, 255));
  Paint(*label4, QPalette::WindowText, kHint);

  struct ButtonSpec {
    const char* name;
    const char16_t* text;
    int left, width;
    void (*event)(Runtime&);
  };
  const ButtonSpec buttons[] = {
      {"Command9", u"不能登录解决方法", 4920, 1815, OnLoginHelp},
      {"Command8", u"不再弹窗", 6960, 855, OnLoginNoMorePopups},
      {"Command5", u"网页后退", 7920, 855, OnLoginBack},
      {"Command6", u"网页前进", 8880, 855, OnLoginForward},
      {"Command3", u"刷新网页", 9840, 855, OnLoginRefresh},
      {"Command4", u"网页停止", 10800, 855, OnLoginStop},
      {"Command7", u"打开网址", 16080, 1095, OnLoginOpenAddress},
      {"Command2", u"保存并退出", 17400, 1455, OnLoginSaveAndExit},
  };
  for (const ButtonSpec& design : buttons) {
    auto* button = Add(new QPushButton(QString::fromUtf16(design.text), this), design.name);
    button->setGeometry(tw.Rect(design.left, 120, design.width, 375));
    auto* event = design.event;
    connect(button, &QPushButton::clicked, this, [this, event] { Run(event); });
  }
  Paint(Control("Command9"), QPalette::Button, kHelpButton);
  Paint(Control("Command2"), QPalette::Button, kSaveButton);
  Control("Command2").setEnabled(false);

  auto* text3 = Add(new QLineEdit(QString::fromUtf16(form4_texts::kText3Start), this), "Text3");
  text3->setGeometry(tw.Rect(11880, 120, 4095, 375));

  view_ = Add(new QWebEngineView(this), "WebBrowser1");
  const QRect designed = tw.Rect(kBrowserLeft, kBrowserTop, kBrowserWidth, 10935);
  // The designed browser reaches below the window; it ends at the window's bottom margin
  // instead, so the whole page can be scrolled into view.
  const QSize client = tw.Size(kWidth, kHeight);
  browserMargins_ = QMargins(designed.left(), designed.top(), client.width() - designed.right() - 1,
                             tw.Y(kBrowserLeft));
  view_->setGeometry(QRect(QPoint(0, 0), client) - browserMargins_);
  for (const auto& [name, control] : controls_) {
    if (control != view_) designed_.emplace(control, control->geometry());
  }
  setMinimumSize(tw.Size(4095 + 2 * 240, 4000));
  // The address box tells where the page is now (after a redirect or a click in it), unless
  // the seller is typing an address there.
  connect(view_, &QWebEngineView::urlChanged, text3, [text3](const QUrl& url) {
    if (text3->hasFocus() || url.isEmpty() || url.scheme() == "about") return;
    text3->setText(url.toString());
    text3->setCursorPosition(0);
  });
  webBrowser1_ = std::make_unique<LazyWebEngineBrowser>(*view_);
  webBrowser1_->SetDownloadCompleteHandler([this] { Run(OnLoginDownloadComplete); });
}

template <typename Event>
void Form4::Run(Event event) {
  if (rt_ == nullptr) return;
  const std::string name = sender() != nullptr && !sender()->objectName().isEmpty()
                               ? sender()->objectName().toStdString()
                               : std::string("Form4");
  if (!RunCommandAtEntry(name, [&] { event(*rt_); })) {
    RunCommandAtEntry(name, [&] { rt_->form1.ShowMessage(kBugMessage, MessageButtons::kOk); });
  }
}

QWidget& Form4::Control(std::string_view name) {
  const auto it = controls_.find(name);
  if (it == controls_.end()) {
    throw UnknownControl("login window: no control named " + std::string(name));
  }
  return *it->second;
}

// A window already visible, minimized ones included, is just restored and brought to the front. It
// runs no opening event, so the count, the address box and the loaded page stay as they are.
void Form4::Show() {
  if (isVisible()) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    return;
  }
  // The browser starts as the window first opens, so its page is there before anything
  // asks the window to load.
  webBrowser1_->Start();
  FitIntoScreen();
  show();
  raise();
  activateWindow();
  // Comes last because it navigates the browser and may show a message box, which needs the window
  // in place.
  Run(OnLoginWindowOpening);
}

bool Form4::IsOpen() { return isVisible(); }

// FetchViaLoginWindow asks this first and returns an empty text at once when there is no display.
bool Form4::CanOpen() { return HasUsableDisplay(); }

// Qt sends a close event even to a hidden widget; without the check, closing twice would capture
// again and overwrite the first result.
void Form4::Close() {
  if (isVisible()) close();
}

void Form4::closeEvent(QCloseEvent* event) {
  // The capture waits for the page's answers while events go on; a second close meanwhile
  // must not capture again.
  if (closing_) {
    event->ignore();
    return;
  }
  closing_ = true;
  // May take a while, with closing_ set throughout. Run returns even after a failed capture, so
  // the flag is always reset and the window still closes.
  Run(OnLoginWindowClosing);
  closing_ = false;
  event->accept();
}

void Form4::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOutControls();
}

void Form4::LayOutControls() {
  // A resize can arrive before BuildControls has made the view.
  if (view_ == nullptr) return;
  const TwipsScale tw = TwipsScale::ForScreen(screen());
  const int designedWidth = tw.X(kWidth);
  int browserTop = browserMargins_.top();
  // At the designed width or more the controls keep their designed places and just the browser
  // grows; below it they flow into rows.
  if (width() >= designedWidth) {
    for (const auto& [control, place] : designed_) control->setGeometry(place);
  } else {
    // Left to right in the designed order and gaps, a new row wherever the next one would
    // run past the right edge.
    std::vector<std::pair<QWidget*, QRect>> row(designed_.begin(), designed_.end());
    std::sort(row.begin(), row.end(),
              [](const auto& a, const auto& b) { return a.second.left() < b.second.left(); });
    // In twips, a window 9600 wide lets rows run to 9480. The label and four buttons fit, the last
    // ending at 9435; the next would end at 10410, so it starts a new row at 240, 495 lower.
    const int gap = tw.X(120), rowHeight = tw.Y(375 + 120), top = tw.Y(120);
    int x = tw.X(240), y = top;
    for (const auto& [control, place] : row) {
      const int lift = place.top() - top;  // the hint label sits a little lower, as designed
      // The first test keeps a control that is too wide at the start of its row; wrapping it would
      // gain no room and leave an empty row.
      if (x > tw.X(240) && x + place.width() > width() - gap) {
        x = tw.X(240);
        y += rowHeight;
      }
      control->setGeometry(QRect(QPoint(x, y + lift), place.size()));
      x += place.width() + gap;
    }
    // The extra 105 makes a single row give the designed top: 120 + 495 + 105 = 720.
    browserTop = y + rowHeight + tw.Y(225 - 120);
  }
  view_->setGeometry(QRect(browserMargins_.left(), browserTop,
                           width() - browserMargins_.left() - browserMargins_.right(),
                           height() - browserTop - browserMargins_.bottom()));
}

// Picks the window's place before it is shown: as much of the designed size as the screen allows,
// beside the keepClear_ widget where one is visible.
void Form4::FitIntoScreen() {
  const TwipsScale tw = TwipsScale::ForScreen(screen());
  const QScreen* where = keepClear_ != nullptr ? keepClear_->screen() : screen();
  if (where == nullptr) return;
  const QRect available = where->availableGeometry();
  // The frame of a window not yet shown is unknown; a title bar and thin borders are assumed.
  const QMargins frame = isVisible() || frameGeometry() != geometry()
                             ? QMargins(geometry().left() - frameGeometry().left(),
                                        geometry().top() - frameGeometry().top(),
                                        frameGeometry().right() - geometry().right(),
                                        frameGeometry().bottom() - geometry().bottom())
                             : QMargins(tw.X(90), tw.Y(450), tw.X(90), tw.Y(90));
  // Without a visible widget to avoid, the whole work area is the one candidate. Otherwise it is
  // the strips above, below, left and right of that widget, which overlap at the corners.
  QList<QRect> regions{available};
  if (keepClear_ != nullptr && keepClear_->isVisible()) {
    const QRect avoid(keepClear_->mapToGlobal(QPoint(0, 0)), keepClear_->size());
    if (avoid.intersects(available)) {
      regions = {QRect(QPoint(available.left(), available.top()),
                       QPoint(available.right(), avoid.top() - 1)),
                 QRect(QPoint(available.left(), avoid.bottom() + 1), available.bottomRight()),
                 QRect(available.topLeft(), QPoint(avoid.left() - 1, available.bottom())),
                 QRect(QPoint(avoid.right() + 1, available.top()), available.bottomRight())};
    }
  }
  // The region that leaves the window the most of its designed size; the window is centred
  // in it.
  const QSize designed = tw.Size(kWidth, kHeight);
  QRect best;
  qint64 bestArea = -1;
  for (const QRect& region : regions) {
    const QRect inner = region - frame;
    // A strip vanishes where the widget touches or passes the screen's edge, or where the frame
    // alone fills it.
    if (inner.width() <= 0 || inner.height() <= 0) continue;
    const QSize size = designed.boundedTo(inner.size());
    const qint64 area = qint64{size.width()} * size.height();
    // On equal areas the earlier strip wins, so above goes before below, left and right.
    if (area <= bestArea) continue;
    bestArea = area;
    best = QRect(QPoint(inner.left() + (inner.width() - size.width()) / 2,
                        inner.top() + (inner.height() - size.height()) / 2),
                 size);
  }
  // No strip had room, so the window takes the whole work area and may cover the widget. Accepted
  // areas are above zero, so -1 can only mean that none was found.
  if (bestArea < 0) best = QRect(available - frame);
  // Sets the client area without the frame, which is why the frame was taken off each region
  // first.
  setGeometry(best);
}

Text Form4::GetText(std::string_view name) {
  auto* box = qobject_cast<QLineEdit*>(&Control(name));
  if (box == nullptr) {
    throw UnknownControl("login window: " + std::string(name) + " is no text box");
  }
  return FromQString(box->text());
}

void Form4::SetText(std::string_view name, const Text& value) {
  auto* box = qobject_cast<QLineEdit*>(&Control(name));
  if (box == nullptr) {
    throw UnknownControl("login window: " + std::string(name) + " is no text box");
  }
  box->setText(ToQString(value));
}

Text Form4::AddressText() { return GetText("Text3"); }

void Form4::SetAddressText(const Text& text) { SetText("Text3", text); }

void Form4::FocusAddress() { Control("Text3").setFocus(Qt::OtherFocusReason); }

void Form4::SetSaveEnabled(bool enabled) { Control("Command2").setEnabled(enabled); }

}  // namespace korvane

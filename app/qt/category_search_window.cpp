/*
 * Runs a dialog that turns typed words into a list of categories and hands the chosen catID to a
 * callback. Each text change runs ShowMatches, which loads the tables on the first non-blank text,
 * searches them and falls back to title suggestions when nothing matches. Every row carries its
 * catID as item data, and both copying and picking read it through CurrentCatId. The two fetch
 * flags link typing to the Enter key: one holds back searches during a download, the other turns
 * Enter into a retry after a failed one.
 */
#include "app/qt/category_search_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/kept_tables.h"
#include "platform/qt/qt_text.h"
#include "suggest/suggest_source.h"

namespace korvane {
namespace {

// The status line counts the rows that came back under this limit, not the hits beyond it.
constexpr std::size_t kShownMatches = 100;
constexpr int kCatIdRole = Qt::UserRole;
constexpr std::size_t kShownSuggestions = 10;

}  // namespace

CategorySearchWindow::CategorySearchWindow(Runtime& rt, std::function<void()> beforeFetch,
                                           Pick pick, QWidget* parent)
    : QDialog(parent),
      rt_(rt),
      search_(rt),
      beforeFetch_(std::move(beforeFetch)),
      pick_(std::move(pick)) {
  setObjectName("CategorySearch");
  setWindowTitle(QStringLiteral("查找类目"));
  // Closing deletes the window along with its tables and suggester, so whoever keeps a pointer to
  // it must notice that.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(560, 380);

  box_ = new QLineEdit(this);
  box_->setObjectName("SearchText");
  box_->setPlaceholderText(QStringLiteral("输入类目名称或商品标题，多个词用空格隔开"));
  box_->setClearButtonEnabled(true);
  list_ = new QListWidget(this);
  list_->setObjectName("SearchList");
  status_ = new QLabel(this);
  status_->setObjectName("SearchStatus");
  copy_ = new QPushButton(QStringLiteral("复制catID"), this);
  copy_->setObjectName("SearchCopy");
  copy_->setEnabled(false);
  copy_->setAutoDefault(false);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(status_, 1);
  bottom->addWidget(copy_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box_);
  layout->addWidget(list_, 1);
  layout->addLayout(bottom);

  connect(box_, &QLineEdit::textChanged, this, [this] { ShowMatches(); });
  // Enter in the box or the list picks; the dialog's own default button must not take it.
  connect(box_, &QLineEdit::returnPressed, this, [this] {
    // A failed download blocks further attempts while typing. Enter lifts that block and calls
    // ShowMatches directly, because the text has not changed and textChanged would not fire.
    if (fetchFailed_) {
      fetchFailed_ = false;
      ShowMatches();
    } else {
      PickCurrent();
    }
  });
  // Not itemActivated: some styles activate on a single click, and a double-click would then
  // pick twice.
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { PickCurrent(); });
  connect(list_, &QListWidget::currentRowChanged, this,
          [this](int row) { copy_->setEnabled(row >= 0); });
  connect(copy_, &QPushButton::clicked, this, [this] {
    if (const Text catId = CurrentCatId(); !catId.empty()) {
      QGuiApplication::clipboard()->setText(ToQString(catId));
    }
  });
  box_->installEventFilter(this);
  list_->installEventFilter(this);
  box_->setFocus();
}

// Up and Down in the box walk the list, so typing and choosing need no Tab; Enter in the list
// picks.
bool CategorySearchWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (watched == list_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    PickCurrent();
    return true;
  }
  if (watched == box_) {
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && list_->count() > 0) {
      const int step = key == Qt::Key_Down ? 1 : -1;
      // With no current row (-1), Down gives 0 and Up gives -2, clamped to 0, so both land on the
      // first row. On the last of five rows, Down gives 5, clamped back to 4.
      list_->setCurrentRow(std::clamp(list_->currentRow() + step, 0, list_->count() - 1));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CategorySearchWindow::ShowMatches() {
  // The download waits pump events; a key typed meanwhile is searched once it is done.
  if (fetching_) return;
  const Text query = FromQString(box_->text());
  std::vector<CategoryMatch> matches;
  if (!search_.Loaded() && !fetchFailed_ && !IsBlank(query)) {
    fetching_ = true;
    status_->setText(QStringLiteral("正在下载类目表…"));
    if (beforeFetch_) beforeFetch_();
    // Called only to load the tables; the result is dropped, so one match is enough.
    search_.Find(query, 1);
    fetching_ = false;
    fetchFailed_ = !search_.Loaded();
    // If the text changed during the wait, the code below handles the new text and still reports
    // the failure unless the box is now blank.
    if (fetchFailed_ && box_->text() == ToQString(query)) {
      list_->clear();
      status_->setText(QStringLiteral("类目表下载失败，按回车重试"));
      return;
    }
  }
  // Read again, since the box may hold more than the query that started the download.
  const Text now = FromQString(box_->text());
  if (search_.Loaded()) matches = search_.Find(now, kShownMatches);
  // Words that match no path may be a goods title: its suggestions stand in for the matches.
  std::vector<Suggestion> suggestions;
  if (matches.empty() && search_.Loaded() && !IsBlank(now)) {
    // Built once per window, so the history examples are those of the first title searched. Loaded
    // was tested above, before Finder is dereferenced.
    if (!suggester_) {
      const CategoryFinder& finder = *search_.Finder();
      std::vector<CategoryMatch> leaves;
      leaves.reserve(finder.LeafCount());
      for (std::size_t i = 0; i < finder.LeafCount(); ++i) leaves.push_back(finder.LeafAt(i));
      suggester_.emplace(leaves);
      suggester_->AddExamples(HistoryExamples(rt_));
    }
    suggestions = suggester_->Suggest(now, kShownSuggestions);
  }
  list_->clear();
  for (const CategoryMatch& match : matches) {
    auto* item = new QListWidgetItem(ToQString(match.catId + u"    " + match.path), list_);
    item->setData(kCatIdRole, ToQString(match.catId));
  }
  for (const Suggestion& s : suggestions) {
    auto* item =
        new QListWidgetItem(ToQString(s.catId + u"    " + s.path) +
                                QStringLiteral("    置信度 %1").arg(s.confidence, 0, 'f', 2),
                            list_);
    item->setData(kCatIdRole, ToQString(s.catId));
  }
  const bool any = !matches.empty() || !suggestions.empty();
  // Selecting the first row lets Enter pick at once, without an arrow key.
  if (any) list_->setCurrentRow(0);
  copy_->setEnabled(any);
  // Tables from the kept copies say so, whatever the search found.
  const QString offline =
      search_.OfflineSince() ? ToQString(OfflineNotice(*search_.OfflineSince())) + "  " : QString();
  // Tested first, so an empty box shows at most the offline notice, even after a failed download.
  if (IsBlank(now)) {
    status_->setText(offline.trimmed());
  } else if (fetchFailed_) {
    status_->setText(QStringLiteral("类目表下载失败，按回车重试"));
  } else if (!suggestions.empty()) {
    status_->setText(offline +
                     QStringLiteral("没有完全匹配的类目，按标题推荐%1个").arg(suggestions.size()));
  } else if (matches.empty()) {
    status_->setText(offline + QStringLiteral("没有找到该类目"));
  } else {
    status_->setText(offline + QStringLiteral("找到%1个类目").arg(matches.size()));
  }
}

void CategorySearchWindow::Search(const Text& text) {
  // The search runs through textChanged; setting the same text again emits nothing and leaves the
  // list as it is.
  box_->setText(ToQString(text));
  box_->setFocus();
}

Text CategorySearchWindow::CurrentCatId() const {
  const QListWidgetItem* item = list_->currentItem();
  // No current row gives an empty text, which both callers test for.
  return item ? FromQString(item->data(kCatIdRole).toString()) : Text();
}

void CategorySearchWindow::PickCurrent() {
  const Text catId = CurrentCatId();
  if (!catId.empty() && pick_) pick_(catId);
}

}  // namespace korvane

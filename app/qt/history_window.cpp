#include "app/qt/history_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "engine/category_search.h"
#include "platform/qt/qt_text.h"
#include "text/error.h"
#include "text/guarded.h"

namespace korvane {
namespace {

constexpr const char16_t* kHeaders[] = {u"时间", u"输入", u"商品名称", u"catID", u"商品类目"};
constexpr const char16_t* kWorkbookHeaders[] = {u"时间",     u"输入",  u"商品ID",
                                                u"商品名称", u"catID", u"商品类目"};

std::vector<Text> Cells(const HistoryEntry& e) {
  return {e.time, e.input, e.goodsName, e.catId, e.path};
}

}  // namespace

HistoryWindow::HistoryWindow(Runtime& rt, LookUp lookUp, QWidget* parent)
    : QDialog(parent), rt_(rt), lookUp_(std::move(lookUp)) {
  setObjectName("History");
  setWindowTitle(QStringLiteral("历史记录"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(820, 420);

  box_ = new QLineEdit(this);
  box_->setObjectName("HistorySearch");
  box_->setPlaceholderText(QStringLiteral("搜索商品名称、网址、catID或类目"));
  box_->setClearButtonEnabled(true);
  table_ = new QTableWidget(0, static_cast<int>(std::size(kHeaders)), this);
  table_->setObjectName("HistoryTable");
  QStringList headers;
  for (const char16_t* h : kHeaders) headers << ToQString(h);
  table_->setHorizontalHeaderLabels(headers);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  status_ = new QLabel(this);
  status_->setObjectName("HistoryStatus");
  copy_ = new QPushButton(QStringLiteral("复制"), this);
  copy_->setObjectName("HistoryCopy");
  copy_->setAutoDefault(false);
  export_ = new QPushButton(QStringLiteral("导出"), this);
  export_->setObjectName("HistoryExport");
  export_->setAutoDefault(false);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(status_, 1);
  bottom->addWidget(copy_);
  bottom->addWidget(export_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(box_);
  layout->addWidget(table_, 1);
  layout->addLayout(bottom);

  connect(box_, &QLineEdit::textChanged, this, [this] { ShowRows(); });
  connect(box_, &QLineEdit::returnPressed, this, [this] { LookUpCurrent(); });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { LookUpCurrent(); });
  connect(table_, &QTableWidget::currentCellChanged, this,
          [this] { copy_->setEnabled(Current() != nullptr); });
  connect(copy_, &QPushButton::clicked, this, [this] { CopyCurrent(); });
  connect(export_, &QPushButton::clicked, this, [this] { Export(); });
  box_->installEventFilter(this);
  table_->installEventFilter(this);
  Reload();
  box_->setFocus();
}

void HistoryWindow::Reload() {
  rows_.clear();
  const bool failed = !Guarded([&] { rows_ = rt_.history.Latest(0); });
  ShowRows();
  if (failed) status_->setText(QStringLiteral("历史记录无法读取"));
}

bool HistoryWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (watched == table_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    LookUpCurrent();
    return true;
  }
  // Up and Down in the box walk the rows, as in "查找类目".
  if (watched == box_ && (key == Qt::Key_Down || key == Qt::Key_Up) && table_->rowCount() > 0) {
    const int step = key == Qt::Key_Down ? 1 : -1;
    table_->selectRow(std::clamp(table_->currentRow() + step, 0, table_->rowCount() - 1));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void HistoryWindow::ShowRows() {
  // Every word must be somewhere in the row, width and Latin case folded as in the search.
  std::vector<Text> words;
  for (const Text& word : Split(FoldForSearch(FromQString(box_->text())), u' ')) {
    if (!IsBlank(word)) words.push_back(Trim(word));
  }
  shown_.clear();
  for (std::size_t k = 0; k < rows_.size(); ++k) {
    Text all;
    for (const Text& cell : Cells(rows_[k])) all += FoldForSearch(cell) + u"\t";
    if (std::all_of(words.begin(), words.end(),
                    [&](const Text& w) { return all.find(w) != Text::npos; })) {
      shown_.push_back(k);
    }
  }
  table_->setRowCount(static_cast<int>(shown_.size()));
  for (std::size_t r = 0; r < shown_.size(); ++r) {
    const std::vector<Text> cells = Cells(rows_[shown_[r]]);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      table_->setItem(static_cast<int>(r), static_cast<int>(c),
                      new QTableWidgetItem(ToQString(cells[c])));
    }
  }
  table_->resizeColumnsToContents();
  if (!shown_.empty()) table_->selectRow(0);
  copy_->setEnabled(!shown_.empty());
  export_->setEnabled(!shown_.empty());
  status_->setText(rows_.empty()
                       ? QStringLiteral("还没有历史记录")
                       : QStringLiteral("共%1条，显示%2条").arg(rows_.size()).arg(shown_.size()));
}

const HistoryEntry* HistoryWindow::Current() const {
  const int row = table_->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return nullptr;
  return &rows_[shown_[static_cast<std::size_t>(row)]];
}

// The row as one line of tab-separated fields, ready to paste into a sheet.
void HistoryWindow::CopyCurrent() {
  const HistoryEntry* e = Current();
  if (e == nullptr) return;
  QStringList fields;
  for (const Text& cell : Cells(*e)) fields << ToQString(cell);
  QGuiApplication::clipboard()->setText(fields.join('\t'));
}

void HistoryWindow::Export() {
  Spreadsheet& sheet = rt_.spreadsheet;
  try {
    sheet.Start();
  } catch (const Error& e) {
    status_->setText(QStringLiteral("无法导出：") + QString::fromUtf8(e.what()));
    return;
  }
  for (int c = 0; c < static_cast<int>(std::size(kWorkbookHeaders)); ++c) {
    Guarded([&] { sheet.SetCell(1, c + 1, kWorkbookHeaders[c]); });
  }
  int r = 2;
  for (const std::size_t k : shown_) {
    const HistoryEntry& e = rows_[k];
    const Text cells[] = {e.time, e.input, e.goodsId, e.goodsName, e.catId, e.path};
    for (int c = 0; c < static_cast<int>(std::size(cells)); ++c) {
      Guarded([&] { sheet.SetCell(r, c + 1, cells[c]); });
    }
    ++r;
  }
  Guarded([&] { sheet.Show(); });
  Guarded([&] { sheet.Release(); });
  const Text location = sheet.Location();
  status_->setText(location.empty() ? QStringLiteral("已导出")
                                    : QStringLiteral("已导出到 ") + ToQString(location));
}

void HistoryWindow::LookUpCurrent() {
  const HistoryEntry* e = Current();
  if (e == nullptr || !lookUp_) return;
  // A learnt example has no address: its catID is looked up instead.
  lookUp_(IsBlank(e->input) ? e->catId : e->input);
}

}  // namespace korvane

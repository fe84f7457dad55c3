#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "platform/history_store.h"
#include "platform/runtime.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace korvane {

// "历史记录": the local history, newest first, narrowed by what is typed in its search box;
// "复制" copies the chosen row, "导出" writes the shown rows as a workbook (the batch's way),
// and a double-click (or Enter) hands the row's address or catID to lookUp.
class HistoryWindow : public QDialog {
  Q_OBJECT

 public:
  using LookUp = std::function<void(const Text& input)>;
  HistoryWindow(Runtime& rt, LookUp lookUp, QWidget* parent = nullptr);

  // Reads the history again (after a lookup, say).
  void Reload();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowRows();
  void CopyCurrent();
  void Export();
  void LookUpCurrent();
  const HistoryEntry* Current() const;

  Runtime& rt_;
  LookUp lookUp_;
  std::vector<HistoryEntry> rows_;
  std::vector<std::size_t> shown_;  // rows_ index of each table row
  QLineEdit* box_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* export_ = nullptr;
};

}  // namespace korvane

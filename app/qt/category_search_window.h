#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "engine/category_search.h"
#include "platform/runtime.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korvane {

// "查找类目": a search box whose matches show as you type; Enter or a double-click hands the
// chosen catID to pick, "复制catID" copies it. The tables live as long as the window.
class CategorySearchWindow : public QDialog {
  Q_OBJECT

 public:
  using Pick = std::function<void(const Text& catId)>;
  // beforeFetch runs before each download of the tables (the main window clears a cancel
  // left from a finished command there).
  CategorySearchWindow(Runtime& rt, std::function<void()> beforeFetch, Pick pick,
                       QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowMatches();
  void PickCurrent();
  Text CurrentCatId() const;

  CategorySearch search_;
  std::function<void()> beforeFetch_;
  Pick pick_;
  bool fetching_ = false;
  bool fetchFailed_ = false;
  QLineEdit* box_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* copy_ = nullptr;
};

}  // namespace korvane

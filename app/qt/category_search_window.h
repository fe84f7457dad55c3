#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "engine/category_search.h"
#include "platform/runtime.h"
#include "suggest/suggester.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korvane {

// "查找类目": a search box whose matches show as you type; Enter or a double-click hands the
// chosen catID to pick, "复制catID" copies it. A text whose words match no path (a goods
// title) shows the suggested categories with their confidence instead. The tables live as
// long as the window.
class CategorySearchWindow : public QDialog {
  Q_OBJECT

 public:
  using Pick = std::function<void(const Text& catId)>;
  // beforeFetch runs before each download of the tables (the main window clears a cancel
  // left from a finished command there).
  CategorySearchWindow(Runtime& rt, std::function<void()> beforeFetch, Pick pick,
                       QWidget* parent = nullptr);
  // Puts text into the search box (a goods title, say) and searches it.
  void Search(const Text& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowMatches();
  void PickCurrent();
  Text CurrentCatId() const;

  Runtime& rt_;
  CategorySearch search_;
  // Made from the search's tables and the history the first time a text matches no path.
  std::optional<Suggester> suggester_;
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

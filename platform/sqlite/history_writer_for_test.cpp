// For the history's crash test: adds rows 200 at a time to the history file named on the
// command line until it is killed.
#include <string>
#include <vector>

#include "platform/sqlite/sqlite_history_store.h"
#include "platform/system/path_text.h"

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  korvane::SqliteHistoryStore store(korvane::PathFromUtf8(argv[1]));
  const std::vector<korvane::HistoryEntry> batch(
      200,
      {0, u"2024-05-10 12:00:07", u"7", u"", u"商品7", u"9212", u"女装==>上衣==>T恤==>短袖T恤"});
  for (;;) store.Add(batch, 1000000);
}

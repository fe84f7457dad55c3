// What every adapter of a port must do, fake or real, as one table of cases per port. Each
// test framework runs the same table over its adapters (gtest over the fakes and the console,
// Qt Test over the windows), so a fake cannot pass what the program's own adapter refuses.
// A case reports its faults as lines of text; an empty list is a pass.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_reader.h"
#include "platform/form_texts.h"
#include "platform/main_window.h"
#include "platform/registry.h"
#include "text/error.h"
#include "text/text.h"

namespace korvane::testing {

using Faults = std::vector<std::string>;

inline void Expect(Faults& faults, bool holds, const std::string& what) {
  if (!holds) faults.push_back(what);
}

// Runs one operation that must not throw; a throw is a fault.
inline void NoThrow(Faults& faults, const std::string& what, const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    faults.push_back(what + " threw: " + e.what());
  }
}

template <typename Rig>
struct ContractCase {
  const char* name;
  std::function<void(Rig& rig, Faults& faults)> run;
};

// Test names and failure messages show the case's name.
template <typename Rig>
void PrintTo(const ContractCase<Rig>& c, std::ostream* os) {
  *os << c.name;
}

inline std::string AllFaults(const Faults& faults) {
  std::string all;
  for (const std::string& fault : faults) all += fault + "; ";
  return all;
}

// --- The main window ---

// A fresh view per case, and what its rig can see beyond the port.
class ViewRig {
 public:
  virtual ~ViewRig() = default;
  virtual MainWindow& View() = 0;
  virtual ResultLines Lines() = 0;
  virtual bool Closed() = 0;
  // The next message box is answered OK (by the user, or by the console's rule).
  virtual void AnswerOk() = 0;
};

inline bool SameLines(const ResultLines& a, const ResultLines& b) {
  return a.name == b.name && a.category == b.category && a.catId == b.catId;
}

inline std::vector<ContractCase<ViewRig>> MainWindowContract() {
  return {
      {"StartsAsTheWindowOpens",
       [](ViewRig& rig, Faults& faults) {
         MainWindow& view = rig.View();
         Expect(faults, view.InputText().empty(), "input box empty under its hint");
         Expect(faults, view.ReportAddress().empty(), "report box empty under its hint");
         Expect(faults, !view.ReportsMissingCategory(), "\"类目有误\" chosen");
         Expect(faults, !view.IsBusy(), "not busy");
         Expect(faults,
                SameLines(rig.Lines(), {form1_texts::kLabel2Start, form1_texts::kLabel3Start,
                                        form1_texts::kLabel6Start}),
                "result lines' start texts");
       }},
      {"EachBoxKeepsWhatIsPutIntoIt",
       [](ViewRig& rig, Faults& faults) {
         MainWindow& view = rig.View();
         for (const Text& text : {Text(), Text(u"  9212 "), Text(u"春季😀 dress"),
                                  Text(u"http://m.market.test/goods.html?goods_id=7")}) {
           view.SetInputText(text);
           view.SetReportAddress(text + u"#");
           Expect(faults, view.InputText() == text, "input box: " + ToUtf8(text));
           Expect(faults, view.ReportAddress() == text + u"#", "report box: " + ToUtf8(text));
         }
       }},
      {"BusyFollowsSetBusy",
       [](ViewRig& rig, Faults& faults) {
         MainWindow& view = rig.View();
         view.SetBusy(true);
         view.SetBusy(true);
         Expect(faults, view.IsBusy(), "busy after SetBusy(true)");
         view.SetBusy(false);
         Expect(faults, !view.IsBusy(), "idle after SetBusy(false)");
       }},
      {"AResultShowsOnItsThreeLines",
       [](ViewRig& rig, Faults& faults) {
         MainWindow& view = rig.View();
         const ShownResult results[] = {
             {u"春季😀 dress", u"服装==>女装==>连衣裙", u"123", ShownResult::Kind::kCategory},
             {u"", u"没找到该商品类目", u"", ShownResult::Kind::kMessage},
         };
         for (const ShownResult& result : results) {
           view.ShowResult(result);
           Expect(faults, SameLines(rig.Lines(), LinesOf(result)),
                  "lines of " + ToUtf8(result.category));
         }
       }},
      {"RefusesNoOperationOnAnyText",
       [](ViewRig& rig, Faults& faults) {
         MainWindow& view = rig.View();
         NoThrow(faults, "busy caption", [&] { view.SetBusyCaption(u"共查询3个商品"); });
         NoThrow(faults, "wait step", [&] { view.SetWaitStep(u"正在连接服务器…"); });
         NoThrow(faults, "no wait step", [&] { view.SetWaitStep(u""); });
         NoThrow(faults, "progress", [&] { view.SetProgress(3, 2); });
         NoThrow(faults, "no progress", [&] { view.SetProgress(0, 0); });
         NoThrow(faults, "notice",
                 [&] { view.SetServiceNotice(form1_texts::kServiceUnreachable); });
         NoThrow(faults, "caption", [&] { view.SetWindowCaption(u"Korvanev2.5"); });
         NoThrow(faults, "focus", [&] {
           view.FocusInput();
           view.FocusReportAddress();
         });
       }},
      {"AMessageBoxIsAnswered",
       [](ViewRig& rig, Faults& faults) {
         rig.AnswerOk();
         Expect(
             faults,
             rig.View().ShowMessage(u"提交网址成功！", MessageButtons::kOk) == MessageAnswer::kOk,
             "answered OK");
       }},
      {"CloseCloses",
       [](ViewRig& rig, Faults& faults) {
         rig.View().Close();
         Expect(faults, rig.Closed(), "closed");
       }},
  };
}

// --- The file reader ---

class FileReaderRig {
 public:
  virtual ~FileReaderRig() = default;
  virtual FileReader& Reader() = 0;
  // A file holding bytes, by the path the reader takes.
  virtual Text Put(const std::string& name, const std::string& bytes) = 0;
  virtual Text MissingPath() = 0;
  virtual Text FolderPath() = 0;
};

inline bool ThrowsPlatformError(const std::function<void()>& step) {
  try {
    step();
  } catch (const PlatformError&) {
    return true;
  } catch (...) {
    return false;
  }
  return false;
}

inline std::vector<ContractCase<FileReaderRig>> FileReaderContract() {
  return {
      {"GivesTheBytesAsStored",
       [](FileReaderRig& rig, Faults& faults) {
         const std::string bytes("a\r\nb\0c\xC4\xE3\xFF\n", 10);
         const Text path = rig.Put("list.txt", bytes);
         Expect(faults, rig.Reader().ReadAll(path, 1000) == bytes, "bytes as stored");
         Expect(faults, rig.Reader().ReadAll(rig.Put("empty.txt", ""), 10).empty(), "empty file");
       }},
      {"GivesAtMostOneByteBeyondTheLimit",
       [](FileReaderRig& rig, Faults& faults) {
         const Text path = rig.Put("ten.txt", "0123456789");
         struct Limit {
           std::size_t limit;
           const char* expected;
         };
         for (const Limit& c :
              {Limit{0, "0"}, Limit{4, "01234"}, Limit{9, "0123456789"}, Limit{10, "0123456789"}}) {
           Expect(faults, rig.Reader().ReadAll(path, c.limit) == c.expected,
                  "limit " + std::to_string(c.limit));
         }
       }},
      {"RefusesWhatItCannotRead",
       [](FileReaderRig& rig, Faults& faults) {
         Expect(faults, ThrowsPlatformError([&] { rig.Reader().ReadAll(rig.MissingPath(), 10); }),
                "a missing file");
         Expect(faults, ThrowsPlatformError([&] { rig.Reader().ReadAll(rig.FolderPath(), 10); }),
                "a folder");
       }},
  };
}

// --- The settings (registry) ---

class RegistryRig {
 public:
  virtual ~RegistryRig() = default;
  virtual Registry& Store() = 0;
};

inline std::vector<ContractCase<RegistryRig>> RegistryContract() {
  const Text base = u"HKEY_CURRENT_USER\\SOFTWARE\\KorvaneContract\\";
  return {
      {"RefusesToReadAnAbsentValue",
       [base](RegistryRig& rig, Faults& faults) {
         Expect(faults, ThrowsPlatformError([&] { rig.Store().RegRead(base + u"absent"); }),
                "absent value");
       }},
      {"AWrittenDwordReadsBackInDecimal",
       [base](RegistryRig& rig, Faults& faults) {
         for (const std::uint32_t value : {0u, 11000u, 4294967295u}) {
           rig.Store().RegWriteDword(base + u"value", value);
           Expect(faults, rig.Store().RegRead(base + u"value") == ToText(value),
                  "value " + std::to_string(value));
         }
         Expect(faults, ThrowsPlatformError([&] { rig.Store().RegRead(base + u"other"); }),
                "a value beside a written one");
       }},
  };
}

// --- The clock ---

class ClockRig {
 public:
  virtual ~ClockRig() = default;
  virtual Clock& TheClock() = 0;
};

inline bool IsCalendarTime(const LocalTime& t) {
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
      t.minute > 59 || t.second < 0 || t.second > 60) {
    return false;
  }
  // A day past the month's end would roll into the next month.
  const std::int64_t days = DaysFromCivil(t.year, static_cast<unsigned>(t.month), 1);
  const int nextYear = t.month == 12 ? t.year + 1 : t.year;
  const unsigned nextMonth = t.month == 12 ? 1u : static_cast<unsigned>(t.month) + 1;
  return t.day <= DaysFromCivil(nextYear, nextMonth, 1) - days;
}

inline std::vector<ContractCase<ClockRig>> ClockContract() {
  return {
      {"ReadsACalendarTime",
       [](ClockRig& rig, Faults& faults) {
         Expect(faults, IsCalendarTime(rig.TheClock().Now()), "a valid local date and time");
       }},
      // Local time is Unix time moved by a zone offset: whole quarter hours, at most 14 hours.
      {"LocalAndUnixTimeDifferByAZoneOffset",
       [](ClockRig& rig, Faults& faults) {
         const std::int64_t local = WholeSeconds(rig.TheClock().Now());
         const std::int64_t unix = rig.TheClock().UnixSeconds();
         const std::int64_t offset = local - unix;
         const std::int64_t fromQuarter = ((offset % 900) + 900) % 900;
         Expect(faults, offset >= -14 * 3600 - 2 && offset <= 14 * 3600 + 2, "offset in range");
         Expect(faults, fromQuarter <= 2 || fromQuarter >= 898, "offset in quarter hours");
       }},
      {"NeverGoesBackBetweenReadings",
       [](ClockRig& rig, Faults& faults) {
         const std::int64_t first = rig.TheClock().UnixSeconds();
         Expect(faults, rig.TheClock().UnixSeconds() >= first, "unix time");
       }},
  };
}

}  // namespace korvane::testing

// "批量查询" in the real main window against the stand-in service and marketplace: the test
// answers the file-open dialog, the batch runs with the real fetchers and hidden browser, and
// the workbook is read back. No login window can open here (as on a console), so the goods
// behind the login and the verification page are left without a row.

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/qt/form1.h"
#include "app/settings_loader.h"
#include "platform/codec/iconv_codec.h"
#include "platform/curl/curl_http_client.h"
#include "platform/fakes/fakes.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/system/std_file_reader.h"
#include "platform/system/std_random.h"
#include "platform/system/system_clock.h"
#include "platform/xlsx/xlsx_spreadsheet.h"
#include "testing/stand_in.h"
#include "testing/xlsx_read_back.h"
#include "tests/batch/batch_expectations.h"
#include "tests/gui/gui_test_support.h"

namespace korvane::testing {

namespace fs = std::filesystem;

// The real main window over the real HTTP client, code page, clock and workbook, writing into
// folder; no login window can open. realDialog: the window's own file dialog, else a fake one.
struct WindowRig {
  WindowRig(const Settings& settings, const fs::path& folder, bool realDialog)
      : codec(settings.AnsiCodePage),
        sheet(folder, clock, &shell),
        form1(settings.AppTitle),
        fakes({.form1 = &form1,
               .webBrowser1 = &form1.WebBrowser1(),
               .http = &http,
               .pump = &pump,
               .clock = &clock,
               .random = &random,
               .shell = &shell,
               .spreadsheet = &sheet,
               .fileDialog = realDialog ? &form1.CommonDialog1() : nullptr,
               .codec = &codec,
               .files = &files},
              settings) {
    fakes.form4.canOpen = false;
    form1.Attach(fakes.rt);
    form1.show();
  }

  CurlHttpClient http;
  IconvCodec codec;
  SystemClock clock;
  StdRandom random;
  QtEventPump pump;
  StdFileReader files;
  fakes::FakeShell shell;
  XlsxSpreadsheet sheet;
  Form1 form1;
  fakes::FakeRuntime fakes;
};

class BatchForm1Test : public QObject {
  Q_OBJECT

 private slots:
  void WritesTheSampleGoodsIntoAWorkbookAndOpensIt() {
    StandIn standIn;
    std::vector<std::string> args = standIn.SetArgs();
    const Settings settings = LoadSettings(args, {});

    std::string pattern = (fs::temp_directory_path() / "korvane-batch-form1-XXXXXX").string();
    QVERIFY(::mkdtemp(pattern.data()) != nullptr);
    const fs::path folder = pattern;
    const fs::path list = folder / "商品网址.txt";
    const std::vector<SampleGoods> taken = WriteSampleBatchFile(standIn, list);

    WindowRig rig(settings, folder, true);
    Form1& form1 = rig.form1;
    fakes::FakeShell& shell = rig.shell;
    XlsxSpreadsheet& sheet = rig.sheet;

    // The user: picks the file in the dialog; the test also watches the busy panel.
    QStringList filters;
    QString summary;
    int summaryButtons = 0;
    form1.SetMessageAnswerer([&](QMessageBox& box) {
      summary = box.text();
      summaryButtons = static_cast<int>(box.buttons().size());
      return MessageAnswer::kOk;
    });
    int progressMaximum = 0, progressSeen = 0;
    bool disabledWhileRunning = true;
    QTimer user;
    user.setInterval(20);
    connect(&user, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        filters = dialog->nameFilters();
        // Typed into the name box, as a user would: selectFile() alone depends on the
        // dialog having listed the folder already.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (name == nullptr) return;
        name->setText(QString::fromStdString(list.string()));
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, which checks the file
        return;
      }
      const QProgressBar* bar = form1.findChild<QProgressBar*>("ProgressBar1");
      if (bar != nullptr && !bar->isHidden()) {
        progressMaximum = bar->maximum();
        progressSeen = std::max(progressSeen, bar->value());
        disabledWhileRunning = disabledWhileRunning && !form1.IsEnabled("Command2");
      }
    });
    user.start();
    static_cast<QPushButton&>(form1.Control("Command2")).click();
    user.stop();

    QCOMPARE(filters, QStringList{QString::fromUtf8("商品网址文件 (*.txt)")});
    QVERIFY(sheet.Written());
    QCOMPARE(shell.openedFiles, std::vector<Text>{FromUtf8(sheet.Path().string())});
    QVERIFY(Comparable(xlsx_read_back::ReadCells(sheet.Path()), taken) ==
            ExpectedSheet(standIn, taken, IsOpenGoods));
    // The closing message names the workbook and what it holds.
    // Every line is told: the skipped ones too, and the catIDs the script resolved count.
    const int withCategory = RowsWithCategory(taken);
    const int skipped = SkippedLines(taken);
    const int goods = static_cast<int>(taken.size()) - skipped;
    QCOMPARE(summary,
             QString::fromStdString(ToUtf8(
                 u"查询完成，结果已保存到：\n" + FromUtf8(sheet.Path().string()) + u"\n有类目 " +
                 ToText(withCategory) + u" 条，没有类目 " + ToText(goods - withCategory) +
                 u" 条，跳过 " + ToText(skipped) + u" 行（见“状态”列）")));
    QCOMPARE(summaryButtons, 2);
    QCOMPARE(progressMaximum, goods);
    QVERIFY(progressSeen >= 1);
    QVERIFY(disabledWhileRunning);
    QCOMPARE(form1.GetCaption("Label4"), Text(u"查询完成，正在输出到Excel，请稍候..."));
    QVERIFY(form1.IsEnabled("Command2"));
    QVERIFY(!form1.IsVisible("Frame5"));
    QVERIFY(form1.findChild<QProgressBar*>("ProgressBar1")->isHidden());
    fs::remove_all(folder);
  }

  void ClosingTheWindowHalfWayKeepsTheRowsDone() {
    StandIn standIn(std::vector<std::string>{"--page-delay", "300"});
    std::vector<std::string> args = standIn.SetArgs();
    Settings settings = LoadSettings(args, {});
    settings.BatchParallelFetches = 1;

    std::string pattern = (fs::temp_directory_path() / "korvane-batch-close-XXXXXX").string();
    QVERIFY(::mkdtemp(pattern.data()) != nullptr);
    const fs::path folder = pattern;
    const int total = 10;
    {
      std::ofstream list(folder / "list.txt");
      for (int i = 0; i < total; ++i) list << standIn.GoodsUrl(SampleGoodsCase("open")) << "\n";
    }

    WindowRig rig(settings, folder, false);
    rig.fakes.fileDialog.answer = FromUtf8((folder / "list.txt").string());
    Form1& form1 = rig.form1;
    XlsxSpreadsheet& sheet = rig.sheet;
    QString summary;
    form1.SetMessageAnswerer([&](QMessageBox& box) {
      summary = box.text();
      return MessageAnswer::kOk;
    });

    // The user closes the window once two goods are done.
    QTimer user;
    user.setInterval(20);
    connect(&user, &QTimer::timeout, [&] {
      const QProgressBar* bar = form1.findChild<QProgressBar*>("ProgressBar1");
      if (bar != nullptr && !bar->isHidden() && bar->value() >= 3 && form1.isVisible()) {
        form1.close();
      }
    });
    user.start();
    static_cast<QPushButton&>(form1.Control("Command2")).click();
    user.stop();

    QVERIFY2(sheet.Written(), qPrintable(summary));
    QVERIFY2(summary.startsWith(QString::fromUtf8("查询已中断")), qPrintable(summary));
    const xlsx_read_back::Cells cells = xlsx_read_back::ReadCells(sheet.Path());
    int found = 0, notLookedUp = 0;
    for (int row = 2; row <= total + 1; ++row) {
      const auto it = cells.find({row, 10});
      const Text status = it == cells.end() ? Text() : it->second;
      found += status == u"成功" ? 1 : 0;
      notLookedUp += status == u"未查询" ? 1 : 0;
    }
    QVERIFY(found >= 2);
    QVERIFY(notLookedUp >= 1);
    QCOMPARE(found + notLookedUp, total);
    fs::remove_all(folder);
  }
};

}  // namespace korvane::testing

KORVANE_GUI_TEST_MAIN(korvane::testing::BatchForm1Test)
#include "batch_form1_test.moc"

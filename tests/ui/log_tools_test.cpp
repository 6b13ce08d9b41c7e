// SPDX-License-Identifier: GPL-3.0-or-later
// Export, pictures, reload, drag and drop, and the chart's mouse.
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>

#include "ui/channel_chart.h"
#include "ui/chart_window.h"
#include "ui/image_actions.h"
#include "tests/ui/fakes.h"

namespace nevo::test {

namespace {


QByteArray Frames(int sensors) {
  QByteArray log;
  for (int i = 0; i < sensors; ++i) log += QByteArray(kSensor) + kAnalog;
  return log;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class LogToolsTest : public QObject {
  Q_OBJECT

 private slots:
  void ExportsEveryFrameAsCsv() {
    WindowFixture f;
    QAction* export_csv = f.Find<QAction>("ExportCsv");
    QVERIFY(!export_csv->isEnabled());
    const QString log = f.WriteLog("pass.txt", Frames(2));
    f.Open(log);
    QVERIFY(export_csv->isEnabled());
    f.dialog.save_answer = f.dir.filePath("out.csv");
    export_csv->trigger();
    QCOMPARE(f.dialog.last_suggested, f.dir.filePath("pass.csv"));
    const QList<QByteArray> lines = ReadAll(f.dialog.save_answer).split('\n');
    QCOMPARE(lines.size(), 6);  // header, four frames, and the end after the last line
    QVERIFY(lines[0].startsWith("frame,kind,prefix,"));
    QVERIFY(lines[2].startsWith("2,analog,"));
    // A place that cannot be written is reported.
    f.dialog.save_answer = f.dir.filePath("missing/out.csv");
    export_csv->trigger();
    QCOMPARE(f.messages.warnings.size(), 1);
    QVERIFY(f.messages.warnings[0].contains(QStringLiteral("The CSV file was not written: no file can be made in its folder")));
  }

  // The open dialog starts beside the log opened last, however it was
  // opened: from the command line (or a drop) too. A place that refused an
  // export is not where the next one starts.
  void DialogsStartWhereTheLastFileWent() {
    WindowFixture f;
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("logs")));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("other")));
    const QString log = f.WriteLog("logs/pass.txt", Frames(2));
    f.window.OpenChosenPaths({log});  // as the command line opens it
    f.dialog.answer.clear();
    f.window.OpenCommand();
    QCOMPARE(f.dialog.last_folder, f.dir.filePath(QStringLiteral("logs")));

    const QString pipe = f.dir.filePath(QStringLiteral("other/out.csv"));
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    f.dialog.save_answer = pipe;
    f.Find<QAction>("ExportCsv")->trigger();
    QCOMPARE(f.messages.warnings.size(), 1);
    f.dialog.save_answer.clear();
    f.Find<QAction>("ExportCsv")->trigger();
    QCOMPARE(f.dialog.last_suggested, f.dir.filePath(QStringLiteral("logs/pass.csv")));
  }

  // The window's CSV export and a chart's data keep the command line's
  // rules: never over the log shown or its report; over an empty file or
  // an earlier export (of either) at once; over anything else only after a
  // question naming what it is.
  void CsvExportKeepsTheCommandLinesRules_data() {
    QTest::addColumn<QString>("command");   // the File menu's item
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("before");  // the file there before, "-" for none
    QTest::addColumn<bool>("yes");           // the answer to a question
    QTest::addColumn<QString>("question");   // what the question says, empty for no question
    QTest::addColumn<QString>("warning");    // the refusal, empty for none
    QTest::addColumn<QString>("note");       // the status line's note, empty when nothing was written
    const QByteArray export_header = "frame,kind,prefix,time stamp [s],time stamp,Sun Sensor 1\r\n1,sensor\r\n";
    const QByteArray chart_header = "frame,kind,prefix,time stamp [s],time stamp,Sun Sensor 1 (+Z),frame text\r\n";
    const QString all = QStringLiteral("ExportCsv");
    const QString chart = QStringLiteral("ExportChartData");
    QTest::newRow("a new file") << all << "out.csv" << QByteArray("-") << false << "" << "" << "4 frames written to out.csv";
    QTest::newRow("an empty file") << all << "out.csv" << QByteArray() << false << "" << "" << "4 frames written to out.csv";
    QTest::newRow("an earlier export") << all << "out.csv" << export_header << false << "" << "" << "4 frames written to out.csv";
    QTest::newRow("the log shown") << all << "pass.txt" << QByteArray("-") << true << "" << "it is a log that is shown" << "";
    QTest::newRow("the shown log's report") << all << "pass.tlm" << QByteArray("-") << true << "" << "report" << "";
    QTest::newRow("a user's file, kept") << all << "notes.csv" << QByteArray("my notes\n") << false
                                         << "This is a file of 9 bytes" << "" << "";
    QTest::newRow("a user's file, replaced") << all << "notes.csv" << QByteArray("my notes\n") << true
                                             << "This is a file of 9 bytes" << "" << "4 frames written to notes.csv";
    QTest::newRow("another log") << all << "other.txt" << Frames(1) << false << "This is a telemetry log" << "" << "";
    // The chart shows channel 1 over the two sensor frames.
    QTest::newRow("chart data, a new file") << chart << "out.csv" << QByteArray("-") << false << "" << ""
                                            << "2 frames written to out.csv";
    QTest::newRow("chart data over an export") << chart << "out.csv" << export_header << false << "" << ""
                                               << "2 frames written to out.csv";
    QTest::newRow("an export over chart data") << all << "out.csv" << chart_header << false << "" << ""
                                               << "4 frames written to out.csv";
    QTest::newRow("chart data over the log shown") << chart << "pass.txt" << QByteArray("-") << true << ""
                                                   << "it is a log that is shown" << "";
    QTest::newRow("chart data over the report") << chart << "pass.tlm" << QByteArray("-") << true << "" << "report" << "";
    QTest::newRow("chart data over a user's file, kept")
        << chart << "notes.csv" << QByteArray("my notes\n") << false
        << "This is a file of 9 bytes, not a CSV export of this program. Replace it with the chart's data?" << "" << "";
    QTest::newRow("chart data over a user's file, replaced") << chart << "notes.csv" << QByteArray("my notes\n") << true
                                                             << "This is a file of 9 bytes" << ""
                                                             << "2 frames written to notes.csv";
  }
  void CsvExportKeepsTheCommandLinesRules() {
    QFETCH(QString, command);
    QFETCH(QString, target);
    QFETCH(QByteArray, before);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QString, warning);
    QFETCH(QString, note);
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", Frames(2)));
    const QString path = f.dir.filePath(target);
    if (before != "-") f.WriteLog(target, before);
    const QByteArray old = ReadAll(path);
    f.messages.answer_yes = yes;
    f.dialog.save_answer = path;
    f.Find<QAction>(command)->trigger();
    QVERIFY(!f.dialog.asked_before_replacing);  // the export asks itself, saying what the file is
    QCOMPARE(f.messages.questions.size(), question.isEmpty() ? 0 : 1);
    if (!question.isEmpty()) QVERIFY2(f.messages.questions[0].contains(question), qPrintable(f.messages.questions[0]));
    QCOMPARE(f.messages.warnings.size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty()) QVERIFY2(f.messages.warnings[0].contains(warning), qPrintable(f.messages.warnings[0]));
    const QByteArray now = ReadAll(path);
    const bool written = !note.isEmpty();
    QCOMPARE(now.startsWith("frame,kind,prefix,"), written);
    if (!written) QCOMPARE(now, old);
    QCOMPARE(f.window.statusBar()->currentMessage(), note);
  }

  // Export Chart Data writes the charted channels over the frames in view,
  // from the main chart and from a chart window's context menu.
  void ChartDataIsWhatTheChartShows() {
    WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.Open(f.WriteLog("pass.txt", Frames(12)));  // sensor frames 1, 3, ... 23
    QTest::mouseClick(f.Find<QRadioButton>("Option1_6"), Qt::LeftButton, Qt::ControlModifier, QPoint(8, 8));
    f.Chart()->ZoomAt(12, 0.4);  // frames 7.6 to 16.4: sensor frames 9 to 15
    QVERIFY(f.Chart()->VisibleRange().first > 7 && f.Chart()->VisibleRange().second < 17);
    f.dialog.save_answer = f.dir.filePath("zoomed.csv");
    f.Find<QAction>("ExportChartData")->trigger();
    QCOMPARE(f.dialog.last_suggested, f.dir.filePath("pass-chart.csv"));
    QList<QByteArray> lines = ReadAll(f.dialog.save_answer).split('\n');
    QCOMPARE(lines.size(), 6);
    QVERIFY2(lines[0].endsWith(",time stamp,Sun Sensor 1 (+Z),Temp Sensor 1 [\xC2\xB0""C],frame text\r"), lines[0]);
    QVERIFY(lines[1].startsWith("9,sensor,"));
    QVERIFY(lines[4].startsWith("15,sensor,"));
    // A frame drawn at the left edge, just before the visible range begins, is in.
    const double first = f.Chart()->VisibleRange().first;
    f.Chart()->PanBy(9.02 - first);
    QVERIFY(f.Chart()->DrawnRange().first < 9 && f.Chart()->VisibleRange().first > 9);
    f.dialog.save_answer = f.dir.filePath("edge.csv");
    f.Find<QAction>("ExportChartData")->trigger();
    QVERIFY(ReadAll(f.dialog.save_answer).split('\n')[1].startsWith("9,sensor,"));

    ChartWindow* other = f.window.NewChartWindow();
    other->SetChannelChecked(0, false);
    other->SetChannelChecked(19, true);
    QCOMPARE(other->Channels(), (std::vector<int>{6, 19}));
    QStringList items;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu != nullptr);
      for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) items << action->text();
      }
      f.dialog.save_answer = f.dir.filePath("window.csv");
      for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("&Export Chart Data...")) action->trigger();
      }
      menu->close();
    });
    emit other->Chart()->customContextMenuRequested(QPoint(40, 40));
    QCOMPARE(items, (QStringList{"&Copy Image", "&Save Image...", "&Export Chart Data...", "Show E&verything",
                                 "X Axis: Frame Number", "X Axis: Reception Time", "X Axis: On-Board Time"}));
    lines = ReadAll(f.dir.filePath("window.csv")).split('\n');
    QCOMPARE(lines.size(), 26);  // the whole pass: each frame carries one of the two channels
    QVERIFY2(lines[0].endsWith(",time stamp,Temp Sensor 1 [\xC2\xB0""C],Current [mA],frame text\r"), lines[0]);
    // Asked and said in the chart window, not the main window.
    QCOMPARE(f.dialog.last_parent, other);
    QCOMPARE(other->Note(), QStringLiteral("24 frames written to window.csv"));
    QVERIFY(!f.window.statusBar()->currentMessage().contains(QStringLiteral("window.csv")));
    f.dialog.save_answer = f.dir.filePath("pass.txt");  // the log shown: refused
    f.window.ExportChartData(other->Chart());
    QCOMPARE(f.messages.warnings.size(), 1);
    QCOMPARE(f.messages.last_parent, other);
  }

  // File, Recent Logs lists the logs opened, newest first, and opens them;
  // the x-axis choice is there again in the next window.
  void RecentLogsAndTheAxisAreRemembered() {
    WindowFixture f;
    const QString first = f.WriteLog("first.txt", Frames(1));
    const QString second = f.WriteLog("second.txt", Frames(2));
    f.Open(first);
    f.Open(second);
    f.Open(first);
    auto* clear = f.window.findChild<QAction*>("ClearRecentLogs");
    QMenu* menu = qobject_cast<QMenu*>(clear->parent());
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    QCOMPARE(texts, (QStringList{"&1  first.txt", "&2  second.txt", QString(), "&Clear"}));
    menu->actions()[1]->trigger();
    QCOMPARE(f.FrameList()->count(), 4);
    f.Find<QAction>("AxisReceptionTime")->trigger();
    {
      Pass state;
      MainWindow next(state, {f.dialog, f.messages, f.shell, &f.settings});
      QVERIFY(next.findChild<QAction*>("AxisReceptionTime")->isChecked());
    }
    f.window.findChild<QAction*>("ClearRecentLogs")->trigger();
    QCOMPARE(menu->actions().size(), 1);
  }

  void ReloadKeepsFrameAndChannel() {
    WindowFixture f;
    QVERIFY(!f.Find<QAction>("Reload")->isEnabled());
    const QString log = f.WriteLog("pass.txt", Frames(3));
    f.Open(log);
    f.FrameList()->setCurrentIndex(4);
    f.Find<QRadioButton>("Option1_13")->click();
    // The pass goes on: the log grows.
    f.WriteLog("pass.txt", Frames(5));
    f.Find<QAction>("Reload")->trigger();
    QCOMPARE(f.FrameList()->count(), 10);
    QCOMPARE(f.Text("Text2"), QStringLiteral("#5/10"));
    QCOMPARE(f.probe.SelectedChannel(), 13);
    QVERIFY(f.Find<QRadioButton>("Option1_13")->isChecked());
    QCOMPARE(f.ChartPointCount(), std::size_t{5});
    // A frame that is gone falls back to the first.
    f.WriteLog("pass.txt", Frames(1));
    f.Find<QAction>("Reload")->trigger();
    QCOMPARE(f.Text("Text2"), QStringLiteral("#1/2"));
    QCOMPARE(f.probe.SelectedChannel(), 13);
  }

  void ADroppedFileOpens() {
    WindowFixture f;
    const QString log = f.WriteLog("dropped.txt", Frames(2));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(log)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.window, &drop);
    QTRY_COMPARE(f.FrameList()->count(), 4);
    QCOMPARE(f.Text("Text3_1"), log);
  }

  // A file that is mostly not frames replaces the log on screen, and gets a
  // report, only when the user says so.
  void AFileThatIsNoLogIsOpenedOnlyWhenAskedFor() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", Frames(2)));
    QByteArray junk;
    for (int i = 0; i < 7; ++i) junk += "\x7f" "ELF binary junk\n";
    junk += Frames(1);  // 2 frames among 9 lines
    const QString other = f.WriteLog("x.txt", junk);
    f.Open(other);
    QCOMPARE(f.messages.questions,
             QStringList{QStringLiteral("x.txt does not look like a telemetry log (7 of 9 lines are not frames). Open it anyway?")});
    QCOMPARE(f.FrameList()->count(), 4);
    QCOMPARE(f.Text("Text3_1"), f.dir.filePath("pass.txt"));
    QVERIFY(!QFileInfo::exists(f.dir.filePath("x.tlm")));
    f.messages.answer_yes = true;
    f.Open(other);
    QCOMPARE(f.FrameList()->count(), 9);
    QVERIFY(QFileInfo::exists(f.dir.filePath("x.tlm")));
    // A log asks nothing.
    f.Open(f.dir.filePath("pass.txt"));
    QCOMPARE(f.messages.questions.size(), 2);
  }

  void PicturesCanBeCopiedAndSaved() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", Frames(2)));
    f.window.Images().Copy(f.window.Images().PictureImage());
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(237, 241));
    f.dialog.save_answer = f.dir.filePath("chart");
    f.window.Images().Save(f.window.Images().ChartImage(), QStringLiteral("chart.png"));
    QCOMPARE(f.dialog.last_suggested, f.dir.filePath("chart.png"));
    const QImage saved(f.dir.filePath("chart.png"));
    // The chart, with its caption and the log's name above it.
    QCOMPARE(saved.width(), f.Find("MSChart1")->width());
    QVERIFY(saved.height() > f.Find("MSChart1")->height());
    int dark = 0;
    for (int x = 0; x < saved.width(); ++x) {
      for (int y = 0; y < saved.height() - f.Find("MSChart1")->height(); ++y) dark += qGray(saved.pixel(x, y)) < 128;
    }
    QVERIFY(dark > 100);
    // The chart as lines and text, by the name's suffix.
    for (const auto& [name, start] : {std::pair<const char*, QByteArray>{"chart.svg", "<?xml"}, {"chart.pdf", "%PDF-"}}) {
      f.dialog.save_answer = f.dir.filePath(name);
      f.window.Images().SaveChart();
      const QByteArray bytes = ReadAll(f.dialog.save_answer);
      QVERIFY2(bytes.startsWith(start), name);
      if (start == "<?xml") QVERIFY(bytes.contains("<svg") && bytes.contains("pass.txt"));
    }
    // A name ending in .pdf gets a PDF document.
    f.dialog.save_answer = f.dir.filePath("chart.pdf");
    f.window.Images().Save(f.window.Images().ChartImage(), QStringLiteral("chart.png"));
    QVERIFY(ReadAll(f.dialog.save_answer).startsWith("%PDF-"));
    f.dialog.save_answer = f.dir.filePath("missing/x.png");
    f.window.Images().Save(f.window.Images().PictureImage(), QStringLiteral("sun-sensors.png"));
    QCOMPARE(f.messages.warnings.size(), 1);
  }

  // Save Image... offers the picture's size on screen and draws the chart
  // anew at the size chosen, for pixels and for a page alike; the chart on
  // screen stays as it was.
  void TheSavedChartTakesTheChosenSize() {
    WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.Open(f.WriteLog("pass.txt", Frames(6)));
    const QSize on_screen = f.Chart()->size();
    const std::size_t points = f.Chart()->DrawnPointCount();
    f.dialog.save_answer = f.dir.filePath("big.png");
    f.dialog.size_answer = QSize(1200, 500);
    f.window.Images().SaveChart();
    QCOMPARE(f.dialog.offered_size, f.window.Images().ChartImageSize());
    QCOMPARE(f.dialog.offered_size.width(), on_screen.width());
    const QImage big(f.dialog.save_answer);
    QCOMPARE(big.size(), QSize(1200, 500));
    // Drawn at that size, not stretched: the plot reaches across the picture.
    int right_columns_with_ink = 0;
    for (int x = 1000; x < 1180; ++x) {
      for (int y = 100; y < 400; ++y) {
        if (qGray(big.pixel(x, y)) < 160) {
          ++right_columns_with_ink;
          break;
        }
      }
    }
    QVERIFY(right_columns_with_ink > 100);
    QCOMPARE(f.Chart()->size(), on_screen);
    QCOMPARE(f.Chart()->DrawnPointCount(), points);
    f.dialog.save_answer = f.dir.filePath("big.svg");
    f.window.Images().SaveChart();
    QVERIFY(ReadAll(f.dialog.save_answer).contains("viewBox=\"0 0 1200 500\""));
  }

  // An image is never saved over a log that is shown, whatever its name.
  void AnImageLeavesTheShownLogAlone() {
    WindowFixture f;
    const QString log = f.WriteLog("pass.png", Frames(2));
    f.Open(log);
    QCOMPARE(f.FrameList()->count(), 4);
    f.dialog.save_answer = log;
    f.window.Images().Save(f.window.Images().ChartImage(), QStringLiteral("chart.png"));
    QCOMPARE(f.messages.warnings.size(), 1);
    QVERIFY2(f.messages.warnings[0].contains(QStringLiteral("it is a log that is shown")), qPrintable(f.messages.warnings[0]));
    QCOMPARE(ReadAll(log), Frames(2));
  }

  void ClickingAPointShowsItsFrame() {
    WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.Open(f.WriteLog("pass.txt", Frames(6)));
    auto* chart = f.Find<ChannelChart>("MSChart1");
    auto* view = chart->findChild<QChartView*>();
    const ChartPoint fifth = chart->Series()[0].points[4];  // frame 9
    const QPoint where = chart->PixelOf(0, fifth).toPoint();
    QCOMPARE(chart->PointNear(where)->second.frame, std::uint32_t{9});
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, where);
    QTRY_COMPARE(f.Text("Text2"), QStringLiteral("#9/12"));
    // A double-click shows the whole log and picks no frame, even on a point.
    f.FrameList()->setCurrentIndex(0);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, where);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QCOMPARE(f.Text("Text2"), QStringLiteral("#1/12"));
    // Far from any point nothing happens.
    QVERIFY(!chart->PointNear(QPoint(2, 2)));
  }

  // Pictures show the data, not the pointer: no readout box, no ring, no
  // frame of the view around the plot.
  void TheChartImageIsClean() {
    WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.Open(f.WriteLog("pass.txt", Frames(6)));
    auto* chart = f.Find<ChannelChart>("MSChart1");
    // A dark theme's frame colours.
    QPalette dark = chart->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Dark, QPalette::Mid, QPalette::Shadow,
                                           QPalette::Light, QPalette::Midlight, QPalette::Button}) {
      dark.setColor(role, QColor(30, 30, 30));
    }
    chart->setPalette(dark);
    chart->HoverAt(chart->PixelOf(0, chart->Series()[0].points[2]).toPoint());
    QVERIFY(!chart->ReadoutText().isEmpty());
    const QImage image = chart->Image();
    const QRgb readout_box = qRgb(255, 255, 225);
    int box_pixels = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) box_pixels += image.pixel(x, y) == readout_box;
    }
    QCOMPARE(box_pixels, 0);
    // The chart's own light background reaches the picture's corners.
    for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1)}) {
      QVERIFY2(qGray(image.pixel(corner)) > 200, qPrintable(QString::number(image.pixel(corner), 16)));
    }
    QVERIFY(!chart->ReadoutText().isEmpty());  // the window's own readout stays
  }

  void ZoomAndPanShowTheExactSamples() {
    WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QByteArray log;
    for (int i = 0; i < 20000; ++i) log += kSensor;
    f.Open(f.WriteLog("long.txt", log));
    auto* chart = f.Find<ChannelChart>("MSChart1");
    QVERIFY(chart->DrawnPointCount() < 2000);
    chart->ZoomAt(10000, 0.001);
    const auto [first, last] = chart->VisibleRange();
    QVERIFY(last - first <= 21);
    QVERIFY(first <= 10000 && last >= 10000);
    QVERIFY(chart->DrawnPointCount() <= 25);  // every sample in view, undecimated
    chart->PanBy(-1e9);  // held at the start of the log
    QCOMPARE(chart->VisibleRange().first, 1.0);
    QTest::mouseDClick(chart->findChild<QChartView*>()->viewport(), Qt::LeftButton);
    QCOMPARE(chart->VisibleRange(), std::make_pair(1.0, 20000.0));
  }
};

}  // namespace nevo::test

QTEST_MAIN(nevo::test::LogToolsTest)
#include "log_tools_test.moc"

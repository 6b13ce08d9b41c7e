// SPDX-License-Identifier: GPL-3.0-or-later
// Export, pictures, reload, drag and drop, and the chart's mouse.
#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QMimeData>
#include <QtTest>

#include "ui/channel_chart.h"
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
    QCOMPARE(f.window.SelectedChannel(), 13);
    QVERIFY(f.Find<QRadioButton>("Option1_13")->isChecked());
    QCOMPARE(f.ChartPointCount(), std::size_t{5});
    // A frame that is gone falls back to the first.
    f.WriteLog("pass.txt", Frames(1));
    f.Find<QAction>("Reload")->trigger();
    QCOMPARE(f.Text("Text2"), QStringLiteral("#1/2"));
    QCOMPARE(f.window.SelectedChannel(), 13);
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
    f.dialog.save_answer = f.dir.filePath("missing/x.png");
    f.window.Images().Save(f.window.Images().PictureImage(), QStringLiteral("sun-sensors.png"));
    QCOMPARE(f.messages.warnings.size(), 1);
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
    QCOMPARE(f.Text("Text2"), QStringLiteral("#9/12"));
    // Far from any point nothing happens.
    QVERIFY(!chart->PointNear(QPoint(2, 2)));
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

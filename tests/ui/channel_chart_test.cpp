// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QChartView>
#include <QGroupBox>
#include <QHelpEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QComboBox>
#include <QStandardItemModel>
#include <QtTest>
#include <functional>

#include "ui/channel_chart.h"
#include "chart/chart_data.h"
#include "tests/chart/mixed_log.h"
#include "telemetry/limits/channel_limits.h"
#include "telemetry/reception_time.h"
#include "tests/ui/fakes.h"
#include "ui/chart_selection.h"
#include "ui/chart_window.h"

namespace nevo::test {

namespace {

QPoint PlotPoint(ChannelChart* chart, std::size_t series, std::size_t index) {
  return chart->PixelOf(series, chart->Series()[series].points[index]).toPoint();
}

QWidget* Viewport(ChannelChart* chart) { return chart->findChild<QChartView*>()->viewport(); }

// Swallows the pointer's leaving, as some platforms do while a menu opens.
class NoLeave : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Leave; }
};

}  // namespace

class ChannelChartTest : public QObject {
  Q_OBJECT

 private slots:
  void Captions() {
    ChannelTable channels;
    InitChannels(channels);
    QCOMPARE(ChartCaption(channels, 6), QString::fromUtf8(" Channel #7   Temp Sensor 1         Unit: \u00B0C "));
    QCOMPARE(ChartCaption(channels, 0), QStringLiteral(" Channel #1   Sun Sensor 1 (+Z)   (uncalibrated) "));
    QCOMPARE(ChartCaption(channels, 19), QStringLiteral(" Channel #20   Current               Unit: mA "));
    QCOMPARE(ChartCaption(channels, std::vector<int>{6}), ChartCaption(channels, 6));
    QCOMPARE(ChartCaption(channels, std::vector<int>{6, 7}),
             QString::fromUtf8(" Channels #7 Temp Sensor 1, #8 Temp Sensor 2   Unit: \u00B0C "));
    QCOMPARE(ChartCaption(channels, std::vector<int>{6, 12}),
             QString::fromUtf8(" Channels #7 Temp Sensor 1 (\u00B0C), #13 Reg Power 5V (V) "));
  }

  // The readout stays while the pointer rests, and no tooltip takes its
  // place over the plot; beside the plot the window's tooltip still shows.
  void TheReadoutSurvivesARest() {
    WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.Open(f.WriteLog("pass.txt", SmallLog()));
    ChannelChart* chart = f.Chart();
    const QPoint point = PlotPoint(chart, 0, 1);
    QTest::mouseMove(Viewport(chart), point);
    // Frame 3 is a short line the decoder filled with zeros.
    QCOMPARE(chart->ReadoutText(), QStringLiteral("frame 3: 0 (repaired line)"));
    QTest::qWait(900);
    QHelpEvent over_plot(QEvent::ToolTip, point, Viewport(chart)->mapToGlobal(point));
    QApplication::sendEvent(Viewport(chart), &over_plot);
    QCOMPARE(chart->ReadoutText(), QStringLiteral("frame 3: 0 (repaired line)"));
    QVERIFY(QToolTip::text() != QStringLiteral("graphical value"));
    const QPoint beside(2, 2);
    QHelpEvent off_plot(QEvent::ToolTip, beside, Viewport(chart)->mapToGlobal(beside));
    QApplication::sendEvent(Viewport(chart), &off_plot);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("graphical value"));
    QToolTip::hideText();
    // A context menu takes the readout away rather than stand beside it,
    // also where the platform says nothing of the pointer leaving.
    NoLeave no_leave;
    Viewport(chart)->installEventFilter(&no_leave);
    chart->findChild<QChartView*>()->installEventFilter(&no_leave);
    chart->HoverAt(point);
    QVERIFY(!chart->ReadoutText().isEmpty());
    QTimer::singleShot(0, [] {
      if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    });
    QContextMenuEvent menu(QContextMenuEvent::Mouse, point, Viewport(chart)->mapToGlobal(point));
    QApplication::sendEvent(Viewport(chart), &menu);
    QCOMPARE(chart->ReadoutText(), QString());
  }

  void TheValueAxisDependsOnlyOnTheSamples() {
    WindowFixture f;
    QVERIFY(QFile::copy(QStringLiteral(NEVO_SAMPLE_LOG), f.dir.filePath("sample.txt")));
    f.Open(f.dir.filePath("sample.txt"));
    f.Find<QRadioButton>("Option1_6")->click();
    const QStringList first = f.Chart()->ValueLabels();
    QVERIFY(first.size() >= 4);
    for (const char* other : {"Option1_12", "Option1_19", "Option1_6"}) f.Find<QRadioButton>(other)->click();
    QCOMPARE(f.Chart()->ValueLabels(), first);
    QVERIFY(f.Chart()->XLabels().size() >= 4);
  }

  void AnEmptyChartSaysSo() {
    WindowFixture f;
    QCOMPARE(f.Chart()->EmptyText(), QStringLiteral("No log loaded"));
    f.Open(f.WriteLog("pass.txt", QByteArray(kSensor) + kSensor));
    f.Find<QRadioButton>("Option1_15")->click();
    QCOMPARE(f.ChartPointCount(), std::size_t{0});
    QCOMPARE(f.Chart()->DrawnPointCount(), std::size_t{0});
    QCOMPARE(f.Chart()->EmptyText(), QStringLiteral("No analog frames in this log"));
    f.Open(f.WriteLog("analog.txt", QByteArray(kAnalog)));
    QCOMPARE(f.Chart()->EmptyText(), QStringLiteral("No sensor frames in this log"));
    QCOMPARE(f.Chart()->DrawnPointCount(), std::size_t{0});
  }

  // The empty chart of a channel the log lacks keeps no range: the next
  // channel shows all its frames.
  void ASwitchFromAnEmptyChartShowsTheWholeLog() {
    WindowFixture f;
    QByteArray log;
    for (int i = 0; i < 31; ++i) log += kAnalog;
    f.Open(f.WriteLog("analog.txt", log));
    QCOMPARE(f.Chart()->DrawnPointCount(), std::size_t{0});
    f.Find<QRadioButton>("Option1_12")->click();
    QCOMPARE(f.Chart()->VisibleRange(), std::make_pair(1.0, 31.0));
    QCOMPARE(f.Chart()->DrawnPointCount(), std::size_t{31});
    // A log of one frame: one tick, at that frame.
    f.Open(f.WriteLog("one.txt", kSensor));
    QCOMPARE(f.Chart()->XLabels(), QStringList{QStringLiteral("1")});
  }

  void ChangingChannelKeepsTheRangeInView() {
    WindowFixture f;
    QByteArray log;
    for (int i = 0; i < 500; ++i) log += QByteArray(kSensor) + kAnalog;
    f.Open(f.WriteLog("pass.txt", log));
    f.Chart()->ZoomAt(400, 0.1);
    const auto range = f.Chart()->VisibleRange();
    QVERIFY(range.second - range.first < 200);
    f.Find<QRadioButton>("Option1_7")->click();
    QCOMPARE(f.Chart()->VisibleRange(), range);
    f.Find<QRadioButton>("Option1_13")->click();
    QCOMPARE(f.Chart()->VisibleRange(), range);
    QTest::mouseDClick(Viewport(f.Chart()), Qt::LeftButton);
    QCOMPARE(f.Chart()->VisibleRange(), std::make_pair(2.0, 1000.0));
  }

  // Zoom and a fixed value range stay across a reload and a change of x
  // axis, over the same frames.
  void ZoomIsKeptAcrossReloadAndAxis() {
    WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QByteArray log;
    for (int i = 0; i < 200; ++i) {
      log += QStringLiteral("2008051312%1%2:").arg(i / 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')).toLatin1() + kSensor;
    }
    const QString path = f.WriteLog("pass.txt", log);
    f.Open(path);
    ChannelChart* chart = f.Chart();
    chart->ZoomAt(100, 0.1);
    chart->ZoomValuesAt(0, 0.5);
    const auto range = chart->VisibleRange();
    const auto values = chart->ValueRange();
    QVERIFY(range.second - range.first < 30);
    QVERIFY(!chart->ValuesAutomatic());
    f.Find<QAction>("Reload")->trigger();
    QCOMPARE(chart->VisibleRange(), range);
    QCOMPARE(chart->ValueRange(), values);
    // The same frames on the reception-time axis (a frame each second).
    f.Find<QAction>("AxisReceptionTime")->trigger();
    const double start = 1210680000 - 1;  // frame 1 at 12:00:00
    QCOMPARE(chart->VisibleRange(), std::make_pair(start + std::ceil(range.first), start + std::floor(range.second)));
    QCOMPARE(chart->ValueRange(), values);
    // Home: everything, the value axis automatic again.
    QTest::keyClick(Viewport(chart), Qt::Key_Home);
    QCOMPARE(chart->VisibleRange(), std::make_pair(start + 1, start + 200));
    QVERIFY(chart->ValuesAutomatic());
  }

  // A chart window charts channels of its own under the same unit rules,
  // zooms on its own, grows with the pass and closes with the main window.
  void AChartWindowChartsOnItsOwn() {
    WindowFixture f;
    f.window.show();
    QByteArray log;
    for (int i = 0; i < 5; ++i) log += QByteArray(kSensor) + kAnalog;
    const QString path = f.WriteLog("pass.txt", log);
    f.Open(path);
    f.Find<QRadioButton>("Option1_6")->click();
    QPointer<ChartWindow> other = f.window.NewChartWindow();
    QCOMPARE(other->Channels(), std::vector<int>{6});
    QCOMPARE(other->windowTitle(), QStringLiteral("Temp Sensor 1 - pass.txt"));
    other->SetChannelChecked(7, true);
    other->SetChannelChecked(19, true);  // mA: a second unit
    other->SetChannelChecked(12, true);  // V: a third, refused
    QCOMPARE(other->Channels(), (std::vector<int>{6, 7, 19}));
    // Said under the list, not in a box of its own.
    QCOMPARE(f.messages.information.size(), 0);
    QVERIFY2(other->Refusal().startsWith(QStringLiteral("The chart has two value axes, each for one unit")),
             qPrintable(other->Refusal()));
    // An analog channel has no on-board time: the list's choice is greyed out as the menu's is.
    auto* axis = other->findChild<QComboBox*>(QStringLiteral("ChartWindowAxis"));
    QVERIFY(!qobject_cast<QStandardItemModel*>(axis->model())->item(2)->isEnabled());
    QCOMPARE(f.probe.SelectedChannels(), std::vector<int>{6});
    QCOMPARE(other->Chart()->Series().size(), std::size_t{3});
    QVERIFY(other->Chart()->HasRightAxis());
    other->Chart()->ZoomAt(5, 0.1);
    QCOMPARE(f.Chart()->VisibleRange(), std::make_pair(1.0, 9.0));
    other->SetChannelChecked(7, false);  // a tick taken: the refusal goes
    QCOMPARE(other->Refusal(), QString());
    f.WriteLog("pass.txt", log + log);
    f.Find<QAction>("Reload")->trigger();
    QCOMPARE(other->Chart()->Series().front().points.size(), std::size_t{10});
    f.window.close();
    QTRY_VERIFY(other.isNull());
  }

  // Reception-time labels are never cut short: at a chart window's first
  // size, at 790 px and narrower, over days and within one day, the labels
  // have room side by side.
  void TimeLabelsFitTheirRoom() {
    const struct {
      int seconds_apart;  // between the frames
      int width;          // of the chart window; 0: its first size
    } cases[] = {{1200, 0}, {1200, 790}, {1200, 520}, {3600, 520}, {20, 520}, {86400 * 3, 520}};
    for (const auto& c : cases) {
      WindowFixture f;
      f.window.show();
      QByteArray log;
      for (int i = 0; i < 40; ++i) {
        // From 2008-05-13 16:00 UTC: the hours cross midnight, whose label has its date.
        log += QByteArray::fromStdString(ReceptionPrefix(1210694400 + std::int64_t{i} * c.seconds_apart)) + kSensor;
      }
      f.Open(f.WriteLog("pass.txt", log));
      ChartWindow* other = f.window.NewChartWindow();
      if (c.width != 0) other->resize(c.width, other->height());
      other->SetAxis(ChartAxis::kReceptionTime);
      QVERIFY(QTest::qWaitForWindowExposed(other));
      QTest::qWait(50);
      const QStringList labels = other->Chart()->XLabels();
      QVERIFY(labels.size() >= 2);
      const QFontMetrics metrics(other->Chart()->font());
      int widest = 0;
      for (const QString& label : labels) widest = std::max(widest, metrics.horizontalAdvance(label));
      const QString shown = labels.join(QStringLiteral(" | "));
      QVERIFY2(labels.size() * widest < other->Chart()->width(), qPrintable(shown));
      for (const QString& label : labels) QVERIFY2(!label.contains(QStringLiteral("...")), qPrintable(shown));
    }
  }

  // A chart window marks the frame the main window shows, and a click on
  // its points shows that frame there.
  void AChartWindowMarksTheFrameShown() {
    WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.Open(f.WriteLog("pass.txt", kMixedLog));
    f.FrameList()->setCurrentIndex(2);
    ChartWindow* other = f.window.NewChartWindow();
    QCOMPARE(other->Chart()->Marker(), f.Chart()->Marker());
    f.FrameList()->setCurrentIndex(4);
    QCOMPARE(other->Chart()->Marker(), std::optional<double>(5));
    other->SetAxis(ChartAxis::kReceptionTime);
    ChartSelection reception;
    reception.Select(0);
    reception.SetAxis(ChartAxis::kReceptionTime);
    QCOMPARE(other->Chart()->Marker(), reception.MarkerX(f.state.Frames, 5));
    QVERIFY(other->Chart()->Marker() != std::optional<double>(5));
    other->SetAxis(ChartAxis::kFrameNumber);
    QVERIFY(QTest::qWaitForWindowExposed(other));
    const QPoint where = PlotPoint(other->Chart(), 0, 0);
    QTest::mouseClick(Viewport(other->Chart()), Qt::LeftButton, Qt::NoModifier, where);
    const std::uint32_t frame = other->Chart()->Series()[0].points[0].frame;
    QTRY_COMPARE(f.FrameList()->currentIndex(), static_cast<int>(frame) - 1);
    QCOMPARE(other->Chart()->Marker(), std::optional<double>(frame));
  }

  // The main chart and the chart windows share one table of reception times:
  // a new log of as many frames, at other times, is charted at its own
  // times in every one of them.
  void EveryChartReadsTheNewLogsReceptionTimes() {
    WindowFixture f;
    const auto log = [](std::int64_t start, int frames) {
      QByteArray bytes;
      for (int i = 0; i < frames; ++i) bytes += QByteArray::fromStdString(ReceptionPrefix(start + i * 60)) + kSensor;
      return bytes;
    };
    constexpr std::int64_t kFirst = 1210694400;   // 2008-05-13 16:00 UTC
    constexpr std::int64_t kSecond = 1216382400;  // 2008-07-18 12:00 UTC
    f.Open(f.WriteLog("first.txt", log(kFirst, 4)));
    f.Find<QAction>("AxisReceptionTime")->trigger();
    ChartWindow* one = f.window.NewChartWindow();
    ChartWindow* two = f.window.NewChartWindow();
    one->SetAxis(ChartAxis::kReceptionTime);
    two->SetAxis(ChartAxis::kReceptionTime);
    const auto first_x = [](const ChannelChart* chart) { return chart->Series().at(0).points.at(0).x; };
    QCOMPARE(first_x(one->Chart()), double(kFirst));
    f.Open(f.WriteLog("second.txt", log(kSecond, 4)));
    for (const ChannelChart* chart : {f.Chart(), one->Chart(), two->Chart()}) {
      QCOMPARE(first_x(chart), double(kSecond));
      QCOMPARE(chart->Series().at(0).points.back().x, double(kSecond + 3 * 60));
    }
    QCOMPARE(one->Chart()->Marker(), std::optional<double>(kSecond));
  }

  // The chart windows open at the end of a run open again at the next
  // start, with their channels, x axis and size; the settings and the
  // correction start as always.
  void ChartWindowsComeBackAtTheNextStart() {
    auto f = std::make_unique<WindowFixture>();
    f->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f->window));
    f->Open(f->WriteLog("pass.txt", kMixedLog));
    ChartWindow* first = f->window.NewChartWindow();
    first->SetChannelChecked(6, true);
    first->SetAxis(ChartAxis::kOnBoardTime);
    first->resize(640, 300);
    ChartWindow* second = f->window.NewChartWindow();
    second->SetChannelChecked(19, true);
    second->SetChannelChecked(0, false);
    second->resize(500, 350);
    f->window.NewChartWindow()->close();  // closed before the end: not kept
    f->Find<QAction>("findu")->trigger();
    f->Find<QLineEdit>("Text5")->setText("12");
    f->window.Exit();
    QVERIFY(f->probe.ChartWindows().empty());

    Pass state;
    MainWindow next(state, {f->dialog, f->messages, f->shell, &f->settings});
    next.show();
    const MainWindowProbe probe(next);
    QTRY_COMPARE(probe.ChartWindows().size(), std::size_t{2});
    const std::vector<ChartWindow*> back = probe.ChartWindows();
    QCOMPARE(back[0]->Channels(), (std::vector<int>{0, 6}));
    QCOMPARE(back[0]->AskedAxis(), ChartAxis::kOnBoardTime);
    QCOMPARE(back[0]->size(), QSize(640, 300));
    QCOMPARE(back[1]->Channels(), std::vector<int>{19});
    QCOMPARE(back[1]->AskedAxis(), ChartAxis::kFrameNumber);
    QCOMPARE(back[1]->size(), QSize(500, 350));
    QCOMPARE(back[0]->Chart()->EmptyText(), QStringLiteral("No log loaded"));
    QVERIFY(next.findChild<QAction*>("findu")->isChecked());
    QVERIFY(next.findChild<QAction*>("WriteTLMFile")->isChecked());
    QCOMPARE(next.findChild<QLineEdit*>("Text5")->text(), QStringLiteral("400"));
    // The open dialog starts where the last log was chosen.
    f->dialog.answer.clear();
    next.OpenCommand();
    QCOMPARE(f->dialog.last_folder, f->dir.path());
    // Nothing of the log's data is kept.
    QFile settings(f->settings_file);
    f->settings.sync();
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains(QByteArray(kMixedLog).left(20)));
  }

  // Ctrl+click adds a channel; a second unit gets the right axis, a third
  // is refused, and a plain click goes back to one channel.
  void CtrlClickAddsChannels() {
    WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QByteArray log;
    for (int i = 0; i < 5; ++i) log += QByteArray(kSensor) + kAnalog;
    f.Open(f.WriteLog("pass.txt", log));
    const auto ctrl_click = [&](const char* button) {
      QTest::mouseClick(f.Find<QRadioButton>(button), Qt::LeftButton, Qt::ControlModifier, QPoint(8, 8));
    };
    f.Find<QRadioButton>("Option1_6")->click();
    ctrl_click("Option1_7");
    QCOMPARE(f.probe.SelectedChannels(), (std::vector<int>{6, 7}));
    QVERIFY(!f.Chart()->HasRightAxis());
    ctrl_click("Option1_12");
    QCOMPARE(f.probe.SelectedChannels(), (std::vector<int>{6, 7, 12}));
    QVERIFY(f.Chart()->HasRightAxis());
    QCOMPARE(f.Chart()->Series().size(), std::size_t{3});
    QCOMPARE(f.Chart()->Series()[2].points.size(), std::size_t{5});  // over the analog frames
    const QColor highlight(255, 255, 192);
    for (int c : {6, 7, 12}) QCOMPARE(f.Find<QLineEdit>(QStringLiteral("Text1_%1").arg(c))->palette().color(QPalette::Base), highlight);
    QCOMPARE(f.Find<QGroupBox>("Frame1")->title(),
             QString::fromUtf8(" Channels #7 Temp Sensor 1 (\u00B0C), #8 Temp Sensor 2 (\u00B0C), #13 Reg Power 5V (V) "));
    ctrl_click("Option1_19");  // mA: a third unit
    QCOMPARE(f.probe.SelectedChannels(), (std::vector<int>{6, 7, 12}));
    QCOMPARE(f.messages.information.size(), 1);
    ctrl_click("Option1_7");
    QCOMPARE(f.probe.SelectedChannels(), (std::vector<int>{6, 12}));
    f.Find<QRadioButton>("Option1_3")->click();
    QCOMPARE(f.probe.SelectedChannels(), (std::vector<int>{3}));
    QVERIFY(!f.Chart()->HasRightAxis());
    QCOMPARE(f.Find<QGroupBox>("Frame1")->title(), QStringLiteral(" Channel #4   Sun Sensor 4 (-X)   (uncalibrated) "));
  }

  // The chart on screen after each change: what follows the pointer and
  // the frame shown is drawn over a kept picture of the chart, which every
  // change of data, zoom or limits paints anew. Without the readout the
  // screen is the chart's picture exactly; each change shows, and a
  // readout that goes leaves nothing behind.
  void TheScreenShowsEachChange() {
    WindowFixture f;
    QVERIFY(QFile::copy(QStringLiteral(NEVO_SAMPLE_LOG), f.dir.filePath("sample.txt")));
    f.Open(f.dir.filePath("sample.txt"));
    ChannelChart* chart = f.Chart();
    Limits limits{};
    limits[0] = ChannelLimits{std::nullopt, std::nullopt, 20.0, 40.0};
    const struct {
      const char* change;
      std::function<void()> make;
      bool readout;
    } steps[] = {
        {"shown", [] {}, false},
        {"hovered", [&] { chart->HoverAt(PlotPoint(chart, 0, 1)); }, true},
        {"hovered elsewhere", [&] { chart->HoverAt(PlotPoint(chart, 0, 2)); }, true},
        {"hover left", [&] { chart->EndHover(); }, false},
        {"marker moved", [&] { chart->SetMarker(chart->Series()[0].points[1].x); }, false},
        {"limits set", [&] { chart->SetLimits(limits); }, false},
        {"marker hidden", [&] { chart->SetMarker(std::nullopt); }, false},
        {"zoomed", [&] { chart->ZoomAt(chart->Series()[0].points[5].x, 0.6); }, false},
        {"values zoomed", [&] { chart->ZoomValuesAt(0.5, 0.5); }, false},
        {"whole log", [&] { chart->ShowWholeLog(); }, false},
    };
    // Around the chart the screen shows the palette, the picture white.
    QPalette white = Viewport(chart)->palette();
    white.setColor(Viewport(chart)->backgroundRole(), Qt::white);
    Viewport(chart)->setPalette(white);
    const auto shot = [](const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); };
    QImage before;
    for (const auto& step : steps) {
      step.make();
      QApplication::processEvents();
      const QImage screen = shot(Viewport(chart)->grab().toImage());
      const QImage picture = shot(chart->Image());
      QVERIFY2(screen != before, step.change);
      QCOMPARE(chart->ReadoutText().isEmpty(), !step.readout);
      QVERIFY2((screen == picture) == !step.readout, step.change);
      before = screen;
    }
    // The readout gone, the screen is the one before it came.
    chart->HoverAt(PlotPoint(chart, 0, 1));
    QApplication::processEvents();
    chart->EndHover();
    QCOMPARE(shot(Viewport(chart)->grab().toImage()), before);
  }

  // A click on a legend entry hides its series: the value axis fits the
  // series still shown, the cursor reads only those, and a second click
  // shows it again. Each entry gives its series' statistics over the
  // frames in view, which follow a zoom.
  void TheLegendHidesASeriesAndGivesItsStatistics() {
    WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QByteArray log;
    for (int i = 0; i < 40; ++i) log += QByteArray(kSensor) + kAnalog;
    f.Open(f.WriteLog("pass.txt", log));
    ChartWindow* other = f.window.NewChartWindow();
    other->resize(900, 420);
    other->SetChannelChecked(12, true);  // V, on the right axis
    other->SetChannelChecked(13, true);  // V too
    QVERIFY(QTest::qWaitForWindowExposed(other));
    ChannelChart* chart = other->Chart();
    QCOMPARE(chart->Series().size(), std::size_t{3});
    QCOMPARE(chart->InViewStatistics()[1].Count(), std::size_t{40});
    QVERIFY2(chart->LegendText(1).contains(QStringLiteral("  min ")), qPrintable(chart->LegendText(1)));
    QVERIFY(chart->LegendText(1).endsWith(QStringLiteral(" V")));
    const QStringList right_axis = chart->ValueLabels(1);
    const QRect entry = chart->LegendEntryRect(1);
    QVERIFY(!entry.isEmpty());
    QTest::mouseClick(Viewport(chart), Qt::LeftButton, Qt::NoModifier, entry.center());
    QVERIFY(!chart->SeriesShown(1));
    QVERIFY(chart->SeriesShown(2));
    QCOMPARE(chart->LegendText(1), chart->LegendText(1).section(QStringLiteral("  "), 0, 0) + QStringLiteral("  hidden"));
    QVERIFY(chart->ValueLabels(1) != right_axis);
    QCOMPARE(chart->DrawnPointCount(), chart->Series()[0].points.size() + chart->Series()[2].points.size());
    // The cursor reads every series shown, the hidden one left out.
    chart->HoverAt(PlotPoint(chart, 0, 20));
    QCOMPARE(chart->ReadoutText().count(QLatin1Char('\n')), 1);
    QVERIFY(!chart->ReadoutText().contains(f.Find<QRadioButton>("Option1_12")->accessibleName()));
    // The same channels again (a reload) keep it hidden.
    f.Find<QAction>("Reload")->trigger();
    QVERIFY(!chart->SeriesShown(1));
    QTest::mouseClick(Viewport(chart), Qt::LeftButton, Qt::NoModifier, chart->LegendEntryRect(1).center());
    QVERIFY(chart->SeriesShown(1));
    QCOMPARE(chart->ValueLabels(1), right_axis);
    QCOMPARE(chart->ReadoutText().count(QLatin1Char('\n')), 2);
    // A zoom to frames 11 to 30 or so: fewer frames, the legend says so.
    chart->ZoomAt(20, 0.25);
    const std::size_t in_view = chart->InViewStatistics()[1].Count();
    QVERIFY2(in_view > 5 && in_view < 20, qPrintable(chart->LegendText(1)));
  }

  // Chart windows whose "Link x axes" is ticked follow each other's zoom
  // and pan on the same x axis; the others keep theirs. The tick comes
  // back at the next start.
  void LinkedWindowsFollowAZoom() {
    WindowFixture f;
    f.window.show();
    QByteArray log;
    for (int i = 0; i < 200; ++i) log += QByteArray(kSensor) + kAnalog;
    f.Open(f.WriteLog("pass.txt", log));
    ChartWindow* first = f.window.NewChartWindow();
    ChartWindow* second = f.window.NewChartWindow();
    second->SetChannelChecked(6, true);
    ChartWindow* alone = f.window.NewChartWindow();
    ChartWindow* on_time = f.window.NewChartWindow();
    on_time->SetAxis(ChartAxis::kOnBoardTime);
    first->SetLinked(true);
    second->SetLinked(true);
    on_time->SetLinked(true);
    const auto whole = alone->Chart()->VisibleRange();
    const auto on_time_whole = on_time->Chart()->VisibleRange();
    first->Chart()->ZoomAt(100, 0.1);
    const auto zoomed = first->Chart()->VisibleRange();
    QVERIFY(zoomed != whole);
    QCOMPARE(second->Chart()->VisibleRange(), zoomed);
    QCOMPARE(alone->Chart()->VisibleRange(), whole);
    QCOMPARE(on_time->Chart()->VisibleRange(), on_time_whole);
    second->Chart()->PanBy(20);
    QCOMPARE(first->Chart()->VisibleRange(), second->Chart()->VisibleRange());
    // An unlinked window moves alone; once linked it takes the others' range.
    alone->Chart()->ZoomAt(50, 0.5);
    QCOMPARE(first->Chart()->VisibleRange(), second->Chart()->VisibleRange());
    alone->SetLinked(true);
    QCOMPARE(alone->Chart()->VisibleRange(), first->Chart()->VisibleRange());
    on_time->SetLinked(false);
    f.window.Exit();
    Pass state;
    MainWindow next(state, {f.dialog, f.messages, f.shell, &f.settings});
    next.show();
    const MainWindowProbe probe(next);
    QTRY_COMPARE(probe.ChartWindows().size(), std::size_t{4});
    std::vector<bool> linked;
    for (const ChartWindow* window : probe.ChartWindows()) linked.push_back(window->Linked());
    QCOMPARE(linked, (std::vector<bool>{true, true, true, false}));
  }

  // A series of many more points than the plot has pixel columns: a spike
  // of one frame shows whole, whatever column it falls in, and the line
  // has no holes; hidden, it leaves no pixel; a resize draws it across the
  // new width. Its picture is the screen's.
  void ADenseSeriesShowsEverySample() {
    ChannelTable channels;
    InitChannels(channels);
    ChartSeries series;
    series.channel = 6;
    constexpr std::uint32_t kSpike = 12345;
    for (std::uint32_t frame = 1; frame <= 20000; ++frame) {
      series.points.push_back({double(frame), frame == kSpike ? 50.0 : double(frame % 2), frame});
    }
    const ChartPoint spike = series.points[kSpike - 1];
    ChannelChart chart;
    chart.resize(640, 360);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    std::vector<ChartSeries> all;
    all.push_back(std::move(series));
    chart.SetSeries(std::move(all), channels, ChartAxis::kFrameNumber, false);
    // Around the chart the screen shows the palette, the picture white.
    QPalette white = chart.View().viewport()->palette();
    white.setColor(chart.View().viewport()->backgroundRole(), Qt::white);
    chart.View().viewport()->setPalette(white);
    QApplication::processEvents();
    const QColor first_series(0, 114, 178);
    // Whether the pixel at p, or one beside it, is in the series' colour.
    const auto inked = [&](const QImage& image, QPointF p) {
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          const QPoint at = p.toPoint() + QPoint(dx, dy);
          if (image.rect().contains(at) && image.pixelColor(at) == first_series) return true;
        }
      }
      return false;
    };
    const auto check = [&](const char* when) {
      const QImage picture = chart.Image();
      // The plot on the screen is the picture's (around it a focus frame may show).
      const QRect plot(chart.PixelOf(0, {chart.DrawnRange().first, chart.ValueRange().second, 0}).toPoint(),
                       chart.PixelOf(0, {chart.DrawnRange().second, chart.ValueRange().first, 0}).toPoint());
      QCOMPARE(chart.View().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(plot),
               picture.convertToFormat(QImage::Format_RGB32).copy(plot));
      QVERIFY2(chart.DrawnPointCount() <= 2 * std::size_t(chart.width()), when);
      QVERIFY2(inked(picture, chart.PixelOf(0, spike)), when);
      QVERIFY2(inked(picture, chart.PixelOf(0, {spike.x, 25, kSpike})), when);
      // Every column from the first sample to the last holds the line.
      const double from = chart.PixelOf(0, chart.Series()[0].points.front()).x();
      const double to = chart.PixelOf(0, chart.Series()[0].points.back()).x();
      const double y = chart.PixelOf(0, {1, 0.5, 1}).y();
      for (double x = from + 1; x < to - 1; ++x) QVERIFY2(inked(picture, QPointF(x, y)), qPrintable(QString::number(x)));
    };
    check("first drawn");
    chart.SetSeriesShown(0, false);
    QApplication::processEvents();
    const QImage hidden = chart.Image();
    for (int y = 0; y < hidden.height(); ++y) {
      for (int x = 0; x < hidden.width(); ++x) QVERIFY(hidden.pixelColor(x, y) != first_series);
    }
    chart.SetSeriesShown(0, true);
    chart.resize(900, 360);
    QApplication::processEvents();
    QCOMPARE(chart.Image().width(), chart.View().viewport()->width());
    check("resized");
  }

  // A right axis that goes with a second unit and comes back with another
  // draws as the one of a chart that had it from the start: no labels of
  // its first coming stay beside the new ones.
  void TheRightAxisComesBackClean() {
    ChannelTable channels;
    InitChannels(channels);
    const auto series_of = [](std::vector<int> charted) {
      std::vector<ChartSeries> all;
      for (const int channel : charted) {
        ChartSeries one;
        one.channel = channel;
        for (std::uint32_t frame = 1; frame <= 300; ++frame) {
          one.points.push_back({double(frame), channel + (frame * 7919 % 97) * 0.001, frame});
        }
        all.push_back(std::move(one));
      }
      return all;
    };
    ChannelChart changed, direct;
    for (ChannelChart* chart : {&changed, &direct}) {
      chart->resize(700, 360);
      chart->show();
      QVERIFY(QTest::qWaitForWindowExposed(chart));
    }
    for (const std::vector<int>& charted : std::vector<std::vector<int>>{{6}, {6, 13}, {6}, {6, 12}}) {
      changed.SetSeries(series_of(charted), channels, ChartAxis::kFrameNumber, false);
      QApplication::processEvents();
    }
    QVERIFY(!changed.ValueLabels(1).isEmpty());
    direct.SetSeries(series_of({6, 12}), channels, ChartAxis::kFrameNumber, false);
    QApplication::processEvents();
    QVERIFY(changed.HasRightAxis());
    QCOMPARE(changed.ValueLabels(1), direct.ValueLabels(1));
    QCOMPARE(changed.Image(), direct.Image());
    // With one unit again it is gone.
    changed.SetSeries(series_of({6}), channels, ChartAxis::kFrameNumber, false);
    QVERIFY(!changed.HasRightAxis());
  }

  void TheMarkerFollowsTheFrameAndTheAxis() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", kMixedLog));
    QCOMPARE(f.Chart()->Marker(), std::optional<double>(1));
    f.FrameList()->setCurrentIndex(4);
    QCOMPARE(f.Chart()->Marker(), std::optional<double>(5));
    f.Find<QAction>("AxisOnBoardTime")->trigger();
    QCOMPARE(f.Chart()->Axis(), ChartAxis::kOnBoardTime);
    QCOMPARE(f.Chart()->Marker(), std::optional<double>(120));
    f.FrameList()->setCurrentIndex(1);  // an analog frame has no on-board time
    QCOMPARE(f.Chart()->Marker(), std::optional<double>());
    f.Find<QAction>("AxisReceptionTime")->trigger();
    QCOMPARE(f.Chart()->Marker(), std::optional<double>(1210680030));
    // Analog channels have no on-board time: the choice is closed to them.
    f.Find<QRadioButton>("Option1_12")->click();
    QVERIFY(!f.Find<QAction>("AxisOnBoardTime")->isEnabled());
    QVERIFY(!f.Find<QAction>("AxisOnBoardTime")->toolTip().isEmpty());
    f.Find<QRadioButton>("Option1_0")->click();
    QVERIFY(f.Find<QAction>("AxisOnBoardTime")->isEnabled());
  }
};

}  // namespace nevo::test

QTEST_MAIN(nevo::test::ChannelChartTest)
#include "channel_chart_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QChartView>
#include <QGroupBox>
#include <QHelpEvent>
#include <QToolTip>
#include <QtTest>

#include "ui/channel_chart.h"
#include "chart/chart_data.h"
#include "tests/ui/fakes.h"

namespace nevo::test {

namespace {

std::vector<std::uint32_t> Frames(const ChartSeries& series) {
  std::vector<std::uint32_t> frames;
  for (const ChartPoint& point : series.points) frames.push_back(point.frame);
  return frames;
}

std::vector<double> Xs(const ChartSeries& series) {
  std::vector<double> xs;
  for (const ChartPoint& point : series.points) xs.push_back(point.x);
  return xs;
}

QStringList TickTexts(ChartAxis axis, double low, double high) {
  const Ticks ticks = AxisTicks(axis, low, high);
  QStringList texts;
  for (int i = 0; i < ticks.count; ++i) texts << QString::fromStdString(TickLabel(axis, ticks.At(i), ticks));
  return texts;
}

// A log of sensor, analog and lower-case "analog" frames with reception
// times, one of them missing, and on-board times that run backwards once.
QByteArray MixedLog() {
  return "20080513120000:00000064006417800032FF8000000A0000870C4001000B000FFF1000\r\n"
         "20080513120030:Analog 0BB8010002000000FFFF001000200030 000000003C\r\n"
         "no time:0000003C006417800032FF8000000A0000870C4001000B000FFF1000\r\n"
         "20080513120130:analog 0BB8\r\n"
         "20080513120200:00000078006417800032FF8000000A0000870C4001000B000FFF1000\r\n";
}

QPoint PlotPoint(ChannelChart* chart, std::size_t series, std::size_t index) {
  return chart->PixelOf(series, chart->Series()[series].points[index]).toPoint();
}

QWidget* Viewport(ChannelChart* chart) { return chart->findChild<QChartView*>()->viewport(); }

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

  // Each axis: which frames, where, and what is left out.
  void SeriesOnEachAxis() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", MixedLog()));
    const FrameStore& frames = f.state.Frames;
    const std::vector<double> times = ReceptionTimes(frames);
    const double noon = 1210680000;
    struct Case {
      int channel;
      ChartAxis axis;
      std::vector<std::uint32_t> frames;
      std::vector<double> xs;
      std::size_t left_out;
    };
    const Case cases[] = {
        {0, ChartAxis::kFrameNumber, {1, 3, 5}, {1, 3, 5}, 0},
        // Lower-case "analog" is charted with the analog frames.
        {12, ChartAxis::kFrameNumber, {2, 4}, {2, 4}, 0},
        {0, ChartAxis::kReceptionTime, {1, 5}, {noon, noon + 120}, 1},
        {12, ChartAxis::kReceptionTime, {2, 4}, {noon + 30, noon + 90}, 0},
        // In the order of time, not of frames.
        {0, ChartAxis::kOnBoardTime, {3, 1, 5}, {60, 100, 120}, 0},
        {12, ChartAxis::kOnBoardTime, {}, {}, 0},
    };
    for (const Case& c : cases) {
      const ChartSeries series = BuildSeries(frames, c.channel, c.axis, &times);
      QCOMPARE(Frames(series), c.frames);
      QCOMPARE(Xs(series), c.xs);
      QCOMPARE(series.left_out, c.left_out);
    }
    QCOMPARE(BuildSeries(frames, 7, ChartAxis::kFrameNumber).points.front().value, -0.5);
    QVERIFY(!AxisShowsChannel(ChartAxis::kOnBoardTime, 12));
    QVERIFY(AxisShowsChannel(ChartAxis::kOnBoardTime, 11));
  }

  void TicksAreRoundAndEnough() {
    // At least four labels, at round places, the same for everyone.
    QCOMPARE(TickTexts(ChartAxis::kFrameNumber, 1, 124), (QStringList{"20", "40", "60", "80", "100", "120"}));
    QCOMPARE(TickTexts(ChartAxis::kFrameNumber, 1, 9), (QStringList{"2", "4", "6", "8"}));
    QCOMPARE(TickTexts(ChartAxis::kFrameNumber, 1, 1000000).size(), 5);
    QCOMPARE(TickTexts(ChartAxis::kOnBoardTime, 86400, 90000),
             (QStringList{"01d 00:00:00", "01d 00:15:00", "01d 00:30:00", "01d 00:45:00", "01d 01:00:00"}));
    const double noon = 1210680000;
    QCOMPARE(TickTexts(ChartAxis::kReceptionTime, noon, noon + 3570),
             (QStringList{"12:00", "12:15", "12:30", "12:45"}));
    QCOMPARE(TickTexts(ChartAxis::kReceptionTime, noon, noon + 50),
             (QStringList{"12:00:00", "12:00:15", "12:00:30", "12:00:45"}));
    QCOMPARE(TickTexts(ChartAxis::kReceptionTime, noon - 43200, noon + 5 * 86400).front(), QStringLiteral("2008-05-13"));
    for (const auto& [low, high] : {std::pair{-20.25, 36.9}, std::pair{0.0, 0.0}, std::pair{41.51, 41.53}, std::pair{-3.0, -3.0}}) {
      const ValueRange range = NiceValueRange(low, high);
      QVERIFY(range.low <= low && range.high >= high);
      QVERIFY(range.ticks.count >= 4 && range.ticks.count <= 11);
      QCOMPARE(range.ticks.At(0), range.low);
      QVERIFY(std::fabs(range.ticks.At(range.ticks.count - 1) - range.high) < 1e-9);
    }
    const ValueRange temperatures = NiceValueRange(-20.25, 36.9);
    QCOMPARE(QString::fromStdString(NumberLabel(temperatures.low, temperatures.ticks.step)), QStringLiteral("-30"));
    QCOMPARE(QString::fromStdString(NumberLabel(0.30000000000000004, 0.1)), QStringLiteral("0.3"));
    QCOMPARE(QString::fromStdString(NumberLabel(-1e-17, 0.1)), QStringLiteral("0.0"));
  }

  void DecimationKeepsEverySpike() {
    std::vector<ChartPoint> points;
    for (std::uint32_t n = 1; n <= 100000; ++n) points.push_back({double(n), 1.0, n});
    points[54321].value = 500;  // one frame's spike
    points[77777].value = -3;
    const auto drawn = DecimateMinMax(points, 700);
    QVERIFY(drawn.size() <= 1400);
    QVERIFY(std::any_of(drawn.begin(), drawn.end(), [](const ChartPoint& p) { return p.frame == 54322 && p.value == 500; }));
    QVERIFY(std::any_of(drawn.begin(), drawn.end(), [](const ChartPoint& p) { return p.frame == 77778 && p.value == -3; }));
    QVERIFY(std::is_sorted(drawn.begin(), drawn.end(), [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; }));
    QCOMPARE(drawn.front().frame, std::uint32_t{1});
    QCOMPARE(DecimateMinMax(std::span(points).first(50), 700).size(), std::size_t{50});
    QCOMPARE(PointsInView(points, 10.5, 20).front().frame, std::uint32_t{10});
    QCOMPARE(PointsInView(points, 10.5, 20).back().frame, std::uint32_t{21});
  }

  void HoverFindsTheRealSampleAndWritesItAsTheBoxDoes() {
    const std::vector<ChartPoint> points = {{1, 10, 1}, {3, 30, 3}, {9, 5.0549450549450547, 9}};
    QCOMPARE(NearestPoint(points, 0)->frame, std::uint32_t{1});
    QCOMPARE(NearestPoint(points, 2.2)->frame, std::uint32_t{3});
    QCOMPARE(NearestPoint(points, 5.9)->frame, std::uint32_t{3});
    QCOMPARE(NearestPoint(points, 7)->frame, std::uint32_t{9});
    QCOMPARE(NearestPoint(points, 1e9)->frame, std::uint32_t{9});
    QVERIFY(!NearestPoint({}, 1));
    ChannelTable channels;
    InitChannels(channels);
    QCOMPARE(QString::fromStdString(HoverText(channels, 12, points[2])), QStringLiteral("frame 9: 5.055 V"));
    QCOMPARE(QString::fromStdString(HoverText(channels, 6, points[0])), QString::fromUtf8("frame 1: 10.0 \u00B0C"));
    QCOMPARE(QString::fromStdString(HoverText(channels, 0, points[1])), QStringLiteral("frame 3: 30"));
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
    QCOMPARE(chart->ReadoutText(), QStringLiteral("frame 3: 0"));
    QTest::qWait(900);
    QHelpEvent over_plot(QEvent::ToolTip, point, Viewport(chart)->mapToGlobal(point));
    QApplication::sendEvent(Viewport(chart), &over_plot);
    QCOMPARE(chart->ReadoutText(), QStringLiteral("frame 3: 0"));
    QVERIFY(QToolTip::text() != QStringLiteral("graphical value"));
    const QPoint beside(2, 2);
    QHelpEvent off_plot(QEvent::ToolTip, beside, Viewport(chart)->mapToGlobal(beside));
    QApplication::sendEvent(Viewport(chart), &off_plot);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("graphical value"));
    QToolTip::hideText();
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
    QCOMPARE(f.window.SelectedChannels(), (std::vector<int>{6, 7}));
    QVERIFY(!f.Chart()->HasRightAxis());
    ctrl_click("Option1_12");
    QCOMPARE(f.window.SelectedChannels(), (std::vector<int>{6, 7, 12}));
    QVERIFY(f.Chart()->HasRightAxis());
    QCOMPARE(f.Chart()->Series().size(), std::size_t{3});
    QCOMPARE(f.Chart()->Series()[2].points.size(), std::size_t{5});  // over the analog frames
    const QColor highlight(255, 255, 192);
    for (int c : {6, 7, 12}) QCOMPARE(f.Find<QLineEdit>(QStringLiteral("Text1_%1").arg(c))->palette().color(QPalette::Base), highlight);
    QCOMPARE(f.Find<QGroupBox>("Frame1")->title(),
             QString::fromUtf8(" Channels #7 Temp Sensor 1 (\u00B0C), #8 Temp Sensor 2 (\u00B0C), #13 Reg Power 5V (V) "));
    ctrl_click("Option1_19");  // mA: a third unit
    QCOMPARE(f.window.SelectedChannels(), (std::vector<int>{6, 7, 12}));
    QCOMPARE(f.messages.information.size(), 1);
    ctrl_click("Option1_7");
    QCOMPARE(f.window.SelectedChannels(), (std::vector<int>{6, 12}));
    f.Find<QRadioButton>("Option1_3")->click();
    QCOMPARE(f.window.SelectedChannels(), (std::vector<int>{3}));
    QVERIFY(!f.Chart()->HasRightAxis());
    QCOMPARE(f.Find<QGroupBox>("Frame1")->title(), QStringLiteral(" Channel #4   Sun Sensor 4 (-X)   (uncalibrated) "));
  }

  void TheMarkerFollowsTheFrameAndTheAxis() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", MixedLog()));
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

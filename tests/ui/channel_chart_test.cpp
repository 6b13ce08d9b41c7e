// SPDX-License-Identifier: GPL-3.0-or-later
#include <QGroupBox>
#include <QtTest>

#include "channel_chart.h"
#include "fakes.h"

namespace nevo::test {

namespace {

std::vector<std::uint64_t> Labels(const std::vector<ChartPoint>& points) {
  std::vector<std::uint64_t> labels;
  for (const ChartPoint& point : points) labels.push_back(point.frame);
  return labels;
}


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
  }

  void PointsCarryTheirFrameNumbers() {
    WindowFixture f;
    QByteArray log;
    for (int i = 0; i < 3; ++i) log += QByteArray(kSensor) + kAnalog;
    f.Open(f.WriteLog("pass.txt", log));
    QCOMPARE(Labels(ChartPoints(f.state, 0)), (std::vector<std::uint64_t>{1, 3, 5}));
    QCOMPARE(Labels(ChartPoints(f.state, 12)), (std::vector<std::uint64_t>{2, 4, 6}));
    QCOMPARE(ChartPoints(f.state, 7).front().value, -0.5);
    // The chart shows what the list holds.
    const auto* chart = f.Find<ChannelChart>("MSChart1");
    QCOMPARE(Labels(chart->points()), (std::vector<std::uint64_t>{1, 3, 5}));
    QCOMPARE(chart->DrawnPointCount(), std::size_t{3});
  }

  void OneKindOnlyLeavesTheOtherChartEmpty() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", QByteArray(kSensor) + kSensor));
    QCOMPARE(ChartPoints(f.state, 0).size(), std::size_t{2});
    QCOMPARE(ChartPoints(f.state, 15).size(), std::size_t{0});
    f.Find<QRadioButton>("Option1_15")->click();
    QCOMPARE(f.Find<ChannelChart>("MSChart1")->points().size(), std::size_t{0});
  }

  void LowerCaseAnalogIsChartedWithTheAnalogFrames() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", QByteArray(kSensor) + "analog 0BB8\r\n" + kAnalog));
    QCOMPARE(f.state.AnalogFrameCount, std::uint64_t{1});  // the decoder says sensor frame
    QCOMPARE(Labels(ChartPoints(f.state, 12)), (std::vector<std::uint64_t>{2, 3}));
    QCOMPARE(Labels(ChartPoints(f.state, 0)), (std::vector<std::uint64_t>{1}));
    QVERIFY(ChartCountsAsAnalog("xxANALOG"));
    QVERIFY(!ChartCountsAsAnalog("Analo"));
  }

  void SelectingBeforeAnyLoad() {
    WindowFixture f;
    f.Find<QRadioButton>("Option1_6")->click();
    QCOMPARE(f.Find<QGroupBox>("Frame1")->title(),
             QString::fromUtf8(" Channel #7   Temp Sensor 1         Unit: \u00B0C "));
    QCOMPARE(f.Find<ChannelChart>("MSChart1")->points().size(), std::size_t{0});
  }

  void HighlightFollowsTheSelection() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", QByteArray(kSensor) + kAnalog));
    const auto background = [&](int c) {
      return f.Find<QLineEdit>(QStringLiteral("Text1_") + QString::number(c))->palette().color(QPalette::Base);
    };
    const QColor highlight(255, 255, 192);
    QCOMPARE(background(0), highlight);
    f.Find<QRadioButton>("Option1_13")->click();
    f.Find<QRadioButton>("Option1_4")->click();
    for (int c = 0; c < 20; ++c) QCOMPARE(background(c), c == 4 ? highlight : QColor(Qt::white));
    QVERIFY(!f.Find<QRadioButton>("Option1_13")->isChecked());
    QCOMPARE(f.Find<QGroupBox>("Frame1")->title(), QStringLiteral(" Channel #5   Sun Sensor 5 (-Y)   (uncalibrated) "));
    // A new load selects channel 0 again.
    f.Open(f.WriteLog("pass.txt", QByteArray(kSensor) + kAnalog));
    QCOMPARE(background(4), QColor(Qt::white));
    QCOMPARE(background(0), highlight);
    QVERIFY(f.Find<QRadioButton>("Option1_0")->isChecked());
  }

  void DecimationKeepsEverySpike() {
    std::vector<ChartPoint> points;
    for (std::uint64_t n = 1; n <= 100000; ++n) points.push_back({n, 1.0});
    points[54321].value = 500;  // one frame's spike
    points[77777].value = -3;
    const auto drawn = DecimateMinMax(points, 700);
    QVERIFY(drawn.size() <= 1400);
    QVERIFY(std::any_of(drawn.begin(), drawn.end(), [](const ChartPoint& p) { return p.frame == 54322 && p.value == 500; }));
    QVERIFY(std::any_of(drawn.begin(), drawn.end(), [](const ChartPoint& p) { return p.frame == 77778 && p.value == -3; }));
    QVERIFY(std::is_sorted(drawn.begin(), drawn.end(), [](const ChartPoint& a, const ChartPoint& b) { return a.frame < b.frame; }));
    QCOMPARE(drawn.front().frame, std::uint64_t{1});
    // Few points are drawn as they are.
    const std::vector<ChartPoint> few(points.begin(), points.begin() + 50);
    QCOMPARE(DecimateMinMax(few, 700).size(), std::size_t{50});
  }
};

}  // namespace nevo::test

QTEST_MAIN(nevo::test::ChannelChartTest)
#include "channel_chart_test.moc"

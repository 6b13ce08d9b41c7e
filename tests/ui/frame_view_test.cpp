// SPDX-License-Identifier: GPL-3.0-or-later
#include <QGroupBox>
#include <QtTest>

#include "ui/channel_chart.h"
#include "tests/ui/fakes.h"
#include "ui/sun_sensor_picture.h"

namespace nevo::test {

namespace {
// Object name of the value box for channel c, so Box(7) is "Text1_7" and Box(20) is "Text1_20".
QString Box(int c) { return QStringLiteral("Text1_") + QString::number(c); }

// Reads one pixel and repacks it as a BgrColor, with red in the low byte, green in the middle byte
// and blue in the third. A pure red pixel, RGB 0xFF0000, therefore compares as 0x0000FF.
BgrColor At(const QImage& image, QPoint p) {
  const QRgb rgb = image.pixel(p);
  return static_cast<BgrColor>(qRed(rgb) | qGreen(rgb) << 8 | qBlue(rgb) << 16);
}
}  // namespace

class FrameViewTest : public QObject {
  Q_OBJECT

 private slots:
  void ShowsTheWorkedSensorFrame() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", SmallLog()));
    QCOMPARE(f.Text("Text3_0"), QStringLiteral("01d 00:00:00"));
    // Text expected in each of the kChannelCount value boxes for the first frame of SmallLog,
    // where index c matches Box(c).
    const char* expected[kChannelCount] = {"100",  "50",  "0",   "135", "256", "4095", "23.5",
                                           "-0.5", "10.0", "12.25", "11.0", "16.0", "0.0", "0.0",
                                           "0.0",  "0.0", "0.0", "0.0", "0.0", "0.0",  "0"};
    for (int c = 0; c < kChannelCount; ++c) QCOMPARE(f.Text(Box(c)), QString::fromLatin1(expected[c]));
    QCOMPARE(f.Text("Text4"), QString::fromLatin1(kSensorLine) + QStringLiteral(" [Sensor 1 ok = 56 byte]"));
    // Each face in the sensor's colour: +X 50, +Y 0, +Z 100, -X 135, -Y 256, -Z 4095.
    const QImage& image = f.Find<SunSensorPicture>("Picture1")->image();
    // colors[i] is the fill expected at Faces()[i].fill, in the face order of the comment above.
    const BgrColor colors[6] = {0x00C0C0, 0x000000, 0x80FFFF, 0xC0FFFF, 0x0FFFFF, 0x0FFFFF};
    for (int i = 0; i < 6; ++i) QCOMPARE(At(image, Faces()[i].fill), colors[i]);
  }

  void ShowsAnAnalogFrameWithEveryBoxWritten() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", SmallLog()));
    // Index 1 is the second of SmallLog's three frames, the analog one, so the position box reads
    // "#2/3".
    f.FrameList()->setCurrentIndex(1);
    QCOMPARE(f.Text("Text2"), QStringLiteral("#2/3"));
    for (int c = 0; c < 6; ++c) QCOMPARE(f.Text(Box(c)), QStringLiteral("0"));
    for (int c = 6; c < 12; ++c) QCOMPARE(f.Text(Box(c)), QStringLiteral("0.0"));
    QCOMPARE(f.Text(Box(12)), QStringLiteral("41.514"));
    QCOMPARE(f.Text(Box(20)), QStringLiteral("60"));
    QCOMPARE(f.Text("Text3_0"), QStringLiteral("00d 00:00:00"));
    QCOMPARE(f.Text("Text4"), QString::fromLatin1(kAnalogLine));
    const QImage& image = f.Find<SunSensorPicture>("Picture1")->image();
    for (const FaceLayout& face : Faces()) QCOMPARE(At(image, face.fill), kBlack);
  }

  // The position is one-based: list index 0 of 120 shows "#1/120" and index 119 shows "#120/120".
  void PositionCountsEntries() {
    WindowFixture f;
    QByteArray log;
    for (int i = 0; i < 120; ++i) log += kSensor;
    f.Open(f.WriteLog("pass.txt", log));
    QCOMPARE(f.Text("Text2"), QStringLiteral("#1/120"));
    f.FrameList()->setCurrentIndex(119);
    QCOMPARE(f.Text("Text2"), QStringLiteral("#120/120"));
    // Long positions still fit their box.
    auto* box = f.Find<QLineEdit>("Text2");
    SetFittingText(box, QStringLiteral("#1000000/1000000"), 8);
    // The drawn width of the fitted text must stay at least 4 pixels under the box's width, while
    // the tooltip keeps the whole position.
    QVERIFY(box->fontMetrics().horizontalAdvance(box->text()) <= box->width() - 4);
    QCOMPARE(box->toolTip(), QStringLiteral("#1000000/1000000"));
  }

  void ShowingAFrameLeavesTheChartAlone() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", SmallLog()));
    // Choosing channel 7 sets the chart first, so the caption and point count read next are a
    // baseline that showing frame 3 must leave unchanged.
    f.Find<QRadioButton>("Option1_7")->click();
    const QString caption = f.Find<QGroupBox>("Frame1")->title();
    const auto points = f.ChartPointCount();
    f.FrameList()->setCurrentIndex(2);
    QCOMPARE(f.probe.SelectedChannel(), 7);
    QCOMPARE(f.Find<QGroupBox>("Frame1")->title(), caption);
    QCOMPARE(f.ChartPointCount(), points);
    // The box of the chosen channel keeps its light yellow background after another frame is
    // shown.
    QCOMPARE(f.Find<QLineEdit>(Box(7))->palette().color(QPalette::Base), QColor(255, 255, 192));
  }
};

}  // namespace nevo::test

QTEST_MAIN(nevo::test::FrameViewTest)
#include "frame_view_test.moc"

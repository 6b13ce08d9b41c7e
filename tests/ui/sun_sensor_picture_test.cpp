// SPDX-License-Identifier: GPL-3.0-or-later
#include <QtTest>
#include <map>

#include "ui/sun_sensor_picture.h"

namespace nevo::test {

namespace {

BgrColor At(const QImage& image, QPoint p) {
  const QRgb rgb = image.pixel(p);
  return static_cast<BgrColor>(qRed(rgb) | qGreen(rgb) << 8 | qBlue(rgb) << 16);
}

// Pixels of each colour in the image.
std::map<BgrColor, int> Histogram(const QImage& image) {
  std::map<BgrColor, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[At(image, {x, y})];
  return counts;
}

// Pixels reachable from the corner without crossing black: outside the satellite.
std::vector<QPoint> Outside(const QImage& image) {
  std::vector<bool> seen(static_cast<std::size_t>(image.width() * image.height()));
  std::vector<QPoint> out, stack{{0, 0}};
  while (!stack.empty()) {
    const QPoint p = stack.back();
    stack.pop_back();
    if (p.x() < 0 || p.y() < 0 || p.x() >= image.width() || p.y() >= image.height()) continue;
    auto&& mark = seen[static_cast<std::size_t>(p.y() * image.width() + p.x())];
    if (mark || At(image, p) == kBlack) continue;
    mark = true;
    out.push_back(p);
    for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) stack.push_back(p + d);
  }
  return out;
}

QImage Picture() { return QImage(kPictureWidth, kPictureHeight, QImage::Format_RGB32); }

// The picture for a screen of twice the pixels a point.
QImage PictureAtRatioTwo() {
  QImage image(2 * kPictureWidth, 2 * kPictureHeight, QImage::Format_RGB32);
  image.setDevicePixelRatio(2);
  return image;
}

// Black pixels next to the background: the satellite's outer outline.
int OuterOutline(const QImage& image) {
  int outline = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (At(image, {x, y}) != kBlack) continue;
      bool touches = false;
      for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
        const QPoint n = QPoint(x, y) + d;
        touches = touches || (image.rect().contains(n) && At(image, n) == kPictureBackground);
      }
      outline += touches;
    }
  }
  return outline;
}

// Two-by-two squares of a picture at ratio two, each the place of one pixel
// at ratio one, that hold both the outline and the background: where the
// outer outline passes between the finer pixels. A picture scaled up has none.
int SplitSquares(const QImage& image) {
  int split = 0;
  for (int y = 0; y + 1 < image.height(); y += 2) {
    for (int x = 0; x + 1 < image.width(); x += 2) {
      bool black = false;
      bool background = false;
      for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
        black = black || At(image, QPoint(x, y) + d) == kBlack;
        background = background || At(image, QPoint(x, y) + d) == kPictureBackground;
      }
      split += black && background;
    }
  }
  return split;
}

}  // namespace

class SunSensorPictureTest : public QObject {
  Q_OBJECT

 private slots:
  void ColourScaleAndLabels() {
    const struct {
      double value;
      BgrColor color;
      BgrColor label;
    } cases[] = {
        {-5, 0x000000, kWhite},   {0, 0x000000, kWhite},     {0.5, 0x004040, kWhite},  {10, 0x004040, kWhite},
        {10.5, 0x008080, kWhite}, {35, 0x008080, kWhite},    {35.5, 0x00C0C0, kBlack}, {60, 0x00C0C0, kBlack},
        {85, 0x00FFFF, kBlack},   {110, 0x80FFFF, kBlack},   {135, 0xC0FFFF, kBlack},  {135.5, 0x0FFFFF, kBlack},
        {4095, 0x0FFFFF, kBlack},
    };
    for (const auto& c : cases) {
      QCOMPARE(SunSensorColor(c.value), c.color);
      QCOMPARE(LabelColor(c.color), c.label);
    }
  }

  void EachFaceShowsItsOwnColour() {
    const BgrColor colors[6] = {0x004040, 0x008080, 0x00C0C0, 0x00FFFF, 0x80FFFF, 0xC0FFFF};
    QImage image = Picture();
    DrawSunSensors(image, colors[0], colors[1], colors[2], colors[3], colors[4], colors[5]);
    const auto histogram = Histogram(image);
    for (int i = 0; i < 6; ++i) {
      QCOMPARE(At(image, Faces()[i].fill), colors[i]);
      // A face's area: larger than a sliver, smaller than a hemisphere.
      const int area = histogram.at(colors[i]);
      QVERIFY2(area > 1200 && area < 6000, qPrintable(QString("%1: %2 pixels").arg(Faces()[i].text).arg(area)));
    }
    for (const QPoint p : Outside(image)) QCOMPARE(At(image, p), kPictureBackground);
    for (const QPoint corner : {QPoint(0, 0), QPoint(236, 0), QPoint(0, 240), QPoint(236, 240)})
      QCOMPARE(At(image, corner), kPictureBackground);
  }

  void WorkedExampleColours() {
    // +Z 100, +X 50, +Y 0, -X 135, -Y 256, -Z 4095, passed as +X, +Y, +Z, -X, -Y, -Z.
    QImage image = Picture();
    DrawSunSensors(image, SunSensorColor(50), SunSensorColor(0), SunSensorColor(100), SunSensorColor(135),
                   SunSensorColor(256), SunSensorColor(4095));
    const BgrColor expected[6] = {0x00C0C0, kBlack, 0x80FFFF, 0xC0FFFF, 0x0FFFFF, 0x0FFFFF};
    for (int i = 0; i < 6; ++i) QCOMPARE(At(image, Faces()[i].fill), expected[i]);
  }

  void AllBlackFacesCarryWhiteLabels() {
    QImage image = Picture();
    DrawSunSensors(image, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack);
    const auto histogram = Histogram(image);
    QVERIFY(histogram.count(kWhite) && histogram.at(kWhite) > 60);
    QCOMPARE(histogram.size(), std::size_t{3});  // background, black, white labels
    for (const QPoint p : Outside(image)) QCOMPARE(At(image, p), kPictureBackground);
  }

  void PrimitivesFollowTheClassicRules() {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    draw::Line(image, {2, 2}, {10, 2}, kBlack);
    QCOMPARE(At(image, {9, 2}), kBlack);
    QCOMPARE(At(image, {10, 2}), kWhite);  // the last point is left out
    // A full ellipse from a rectangle whose right and bottom edges are outside it.
    image.fill(Qt::white);
    draw::Arc(image, 2, 2, 12, 12, {20, 7}, {20, 7}, kBlack);
    QCOMPARE(At(image, {2, 7}), kBlack);
    QCOMPARE(At(image, {11, 7}), kBlack);
    QCOMPARE(At(image, {12, 7}), kWhite);
    // The fill stays inside and reaches every pixel there.
    draw::FillArea(image, {7, 7}, 0x0000FF);
    QCOMPARE(At(image, {7, 7}), BgrColor{0x0000FF});
    QCOMPARE(At(image, {0, 0}), kWhite);
    // Counter-clockwise from the right to the left: the upper half only.
    image.fill(Qt::white);
    draw::Arc(image, 2, 2, 12, 12, {20, 7}, {0, 7}, kBlack);
    QCOMPARE(At(image, {7, 2}), kBlack);
    QCOMPARE(At(image, {7, 11}), kWhite);
    // An upside-down rectangle is the same rectangle.
    QImage swapped(20, 20, QImage::Format_RGB32);
    swapped.fill(Qt::white);
    draw::Arc(swapped, 2, 12, 12, 2, {20, 7}, {0, 7}, kBlack);
    QCOMPARE(swapped, image);
  }

  void DividersRunOnToTheOutline() {
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    draw::Line(image, {0, 20}, {30, 20}, kBlack);  // the outline
    // Ends three pixels short: drawn on until it touches the outline, not across it.
    draw::LineToBorder(image, {10, 5}, {10, 17}, kBlack);
    QCOMPARE(At(image, {10, 19}), kBlack);
    QCOMPARE(At(image, {10, 21}), kWhite);
    // Already touching: nothing more, not even its end point.
    draw::LineToBorder(image, {20, 5}, {20, 20}, kBlack);
    QCOMPARE(At(image, {20, 19}), kBlack);
    QCOMPARE(At(image, {20, 21}), kWhite);
    // With no outline ahead it stops after a few pixels.
    draw::LineToBorder(image, {3, 10}, {3, 2}, kBlack, 1);
    QCOMPARE(At(image, {3, 1}), kBlack);
    QCOMPARE(At(image, {3, 0}), kWhite);
  }

  void SharpAndClosedAtDevicePixelRatioTwo() {
    // Black faces too: their fill must stay inside the outline.
    const BgrColor colors[6] = {kBlack, 0x008080, 0x00C0C0, 0x00FFFF, kBlack, 0xC0FFFF};
    QImage small = Picture();
    DrawSunSensors(small, colors[0], colors[1], colors[2], colors[3], colors[4], colors[5]);
    QImage large = PictureAtRatioTwo();
    DrawSunSensors(large, colors[0], colors[1], colors[2], colors[3], colors[4], colors[5]);
    QCOMPARE(large.size(), 2 * small.size());
    QCOMPARE(large.devicePixelRatio(), 2.0);

    const auto small_histogram = Histogram(small);
    const auto large_histogram = Histogram(large);
    for (int i = 0; i < 6; ++i) {
      QCOMPARE(At(large, 2 * Faces()[i].fill), colors[i]);
      if (colors[i] == kBlack) continue;
      // The same face: four times the pixels, give or take its border.
      const double area = large_histogram.at(colors[i]) / 4.0;
      const double expected = small_histogram.at(colors[i]);
      QVERIFY2(std::abs(area - expected) < 0.05 * expected,
               qPrintable(QString("%1: %2 against %3").arg(Faces()[i].text).arg(area).arg(expected)));
    }
    // Nothing leaks out: the outside is background and as large as at ratio one.
    for (const QPoint corner : {QPoint(0, 0), QPoint(473, 0), QPoint(0, 481), QPoint(473, 481)})
      QCOMPARE(At(large, corner), kPictureBackground);
    const std::vector<QPoint> outside = Outside(large);
    for (const QPoint p : outside) QCOMPARE(At(large, p), kPictureBackground);
    const double outside_area = std::ssize(outside) / 4.0;
    const double small_outside = std::ssize(Outside(small));
    QVERIFY2(std::abs(outside_area - small_outside) < 0.02 * small_outside,
             qPrintable(QString("outside: %1 against %2").arg(outside_area).arg(small_outside)));
    // Sharp: the outline steps at the finer pixels along much of its length
    // (about two thirds: straight runs may keep to whole points).
    QVERIFY(large != small.scaled(large.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    const int split = SplitSquares(large);
    const int outline = OuterOutline(small);
    QVERIFY2(3 * split > outline, qPrintable(QString("%1 split squares along %2 outline pixels").arg(split).arg(outline)));
  }

  void TheWidgetPaintsAtTheScreensRatio() {
    SunSensorPicture picture;
    picture.DrawSunSensors(kBlack, 0x008080, 0x00C0C0, 0x00FFFF, kBlack, 0xC0FFFF);
    QCOMPARE(&picture.ImageAt(1), &picture.image());
    QImage large = PictureAtRatioTwo();
    DrawSunSensors(large, kBlack, 0x008080, 0x00C0C0, 0x00FFFF, kBlack, 0xC0FFFF);
    QCOMPARE(picture.ImageAt(2), large);
    QCOMPARE(picture.image().size(), QSize(kPictureWidth, kPictureHeight));  // copied and saved at ratio one
    picture.Clear();
    QCOMPARE(picture.ImageAt(2).size(), large.size());
    QCOMPARE(Histogram(picture.ImageAt(2)).size(), std::size_t{1});  // background only
  }

  void TheWidgetKeepsItsDrawing() {
    SunSensorPicture picture;
    QCOMPARE(picture.size(), QSize(kPictureWidth, kPictureHeight));
    QCOMPARE(At(picture.image(), {110, 30}), kPictureBackground);
    picture.DrawSunSensors(0x00FFFF, 0x00FFFF, 0x00FFFF, 0x00FFFF, 0x00FFFF, 0x00FFFF);
    QCOMPARE(picture.grab().toImage().pixel(110, 30), picture.image().pixel(110, 30));
    QCOMPARE(At(picture.image(), {110, 30}), BgrColor{0x00FFFF});
  }
};

}  // namespace nevo::test

QTEST_MAIN(nevo::test::SunSensorPictureTest)
#include "sun_sensor_picture_test.moc"

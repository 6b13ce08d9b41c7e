// SPDX-License-Identifier: GPL-3.0-or-later
// The satellite drawn as two hemispheres whose six faces are coloured by the
// sun-sensor readings, and the primitives it is drawn with.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPolygonF>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

namespace nevo {

// Colours are 0xBBGGRR numbers, red in the low byte, compared as numbers.
using BgrColor = std::uint32_t;

inline constexpr BgrColor kBlack = 0x000000;
inline constexpr BgrColor kWhite = 0xFFFFFF;
inline constexpr BgrColor kPictureBackground = 0xE0E0E0;
inline constexpr int kPictureWidth = 237;
inline constexpr int kPictureHeight = 241;

// The brightness scale of a sun-sensor reading.
[[nodiscard]] BgrColor SunSensorColor(double value);
// White on the dark colours of the scale, black on the bright ones.
[[nodiscard]] BgrColor LabelColor(BgrColor face);

// Drawing primitives on an RGB32 image, one pixel wide, never antialiased.
namespace draw {

// The arc of the ellipse in bounds (right and bottom edges excluded; a
// rectangle given upside down is swapped), counter-clockwise from where the
// ray from the centre through start meets the ellipse to where the ray
// through end meets it.
void Arc(QImage& image, int left, int top, int right, int bottom, QPoint start, QPoint end, BgrColor color);
// The same arc as a curve through the centres of the pixels Arc would set,
// in pixel indices, for drawing at any scale.
[[nodiscard]] QPolygonF ArcCurve(int left, int top, int right, int bottom, QPoint start, QPoint end);
// A line from one point to another, the last point excluded.
void Line(QImage& image, QPoint from, QPoint to, BgrColor color);
// A line from one point towards another that, past its end, goes on until it
// touches a black pixel (at most max_extra pixels), so it closes the region it
// was meant to close even where a curve passes a pixel beside its end.
void LineToBorder(QImage& image, QPoint from, QPoint to, BgrColor color, int max_extra = 12);
// 4-connected flood fill of the non-black pixels around seed.
void FillArea(QImage& image, QPoint seed, BgrColor color);
// Text with its top left corner at position, in the picture's bold font.
void Label(QImage& image, QPoint position, const QString& text, BgrColor color);

}  // namespace draw

// Clears image to the background and draws the two hemispheres. At device
// pixel ratio 1 that is the picture pixel for pixel; an image of a higher
// ratio (kPictureWidth x kPictureHeight times the ratio) gets the same
// geometry drawn at its own pixels, with outlines one point wide.
void DrawSunSensors(QImage& image, BgrColor plus_x, BgrColor plus_y, BgrColor plus_z, BgrColor minus_x,
                    BgrColor minus_y, BgrColor minus_z);

// The satellite with every face lit, on a transparent background: the
// program's own picture, for its icon and the Info dialog.
[[nodiscard]] QImage BrightSatellite();

// Where each face is filled and labelled; its colour shows at fill after drawing.
struct FaceLayout {
  const char* text;
  QPoint fill;
  QPoint label;
};
// In drawing order: +X, +Y, +Z, then -X, -Y, -Z.
[[nodiscard]] const std::array<FaceLayout, 6>& Faces();

// The widget keeps the picture in an image and paints it on every repaint,
// so the drawing survives being covered. A screen of a higher device pixel
// ratio is painted the picture drawn at its own pixels, not image() scaled up.
class SunSensorPicture : public QWidget {
  Q_OBJECT
 public:
  explicit SunSensorPicture(QWidget* parent = nullptr);

  void DrawSunSensors(BgrColor plus_x, BgrColor plus_y, BgrColor plus_z, BgrColor minus_x, BgrColor minus_y,
                      BgrColor minus_z);
  // Back to the empty background, as before the first load.
  void Clear();
  // The picture at one pixel a point, as copied and saved.
  [[nodiscard]] const QImage& image() const { return m_image; }
  // The picture as painted at a device pixel ratio: image() at 1, otherwise
  // drawn at that ratio when first asked for and kept until the next drawing.
  [[nodiscard]] const QImage& ImageAt(qreal device_pixel_ratio);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_image;
  std::optional<std::array<BgrColor, 6>> m_colors;  // the faces drawn, none while cleared
  QImage m_screen_image;                            // ImageAt() above ratio 1
};

}  // namespace nevo

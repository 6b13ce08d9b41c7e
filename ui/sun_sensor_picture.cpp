// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/sun_sensor_picture.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "ui/window_toolkit.h"

namespace nevo {

BgrColor SunSensorColor(double value) {
  if (value <= 0) return 0x000000;
  if (value <= 10) return 0x004040;
  if (value <= 35) return 0x008080;
  if (value <= 60) return 0x00C0C0;
  if (value <= 85) return 0x00FFFF;
  if (value <= 110) return 0x80FFFF;
  if (value <= 135) return 0xC0FFFF;
  return 0x0FFFFF;
}

BgrColor LabelColor(BgrColor face) { return face < 0x00C0C0 ? kWhite : kBlack; }

namespace draw {

namespace {

QRgb ToRgb(BgrColor color) { return ColorFromBgr(color).rgb(); }

bool Inside(const QImage& image, int x, int y) {
  return x >= 0 && y >= 0 && x < image.width() && y < image.height();
}

QRgb* Pixel(QImage& image, int x, int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)) + x; }

void Plot(QImage& image, int x, int y, QRgb rgb) {
  if (Inside(image, x, y)) *Pixel(image, x, y) = rgb;
}

bool IsBlack(const QImage& image, int x, int y) {
  return Inside(image, x, y) && (image.pixel(x, y) & 0xFFFFFF) == 0;
}

// Bresenham's line; visit returns false to stop early.
template <typename Visit>
void WalkLine(QPoint from, QPoint to, bool include_last, Visit visit) {
  int x = from.x();
  int y = from.y();
  const int dx = std::abs(to.x() - x);
  const int dy = -std::abs(to.y() - y);
  const int sx = x < to.x() ? 1 : -1;
  const int sy = y < to.y() ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    const bool last = x == to.x() && y == to.y();
    if (last && !include_last) return;
    if (!visit(x, y)) return;
    if (last) return;
    const int e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y += sy;
    }
  }
}

// The arc of draw::Arc as a curve: its centre and radii in pixel indices and
// the parametric angles it sweeps, sampled at most a quarter pixel apart.
struct EllipseArc {
  double cx, cy, rx, ry, from, sweep;
  int steps;
  [[nodiscard]] QPointF At(int i) const {
    const double t = from + sweep * i / steps;
    return {cx + rx * std::cos(t), cy - ry * std::sin(t)};
  }
};

// Empty for a rectangle too small to hold an ellipse.
std::optional<EllipseArc> ArcGeometry(int left, int top, int right, int bottom, QPoint start, QPoint end) {
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  // The right and bottom edges are outside the ellipse.
  const double cx = (left + right - 1) / 2.0;
  const double cy = (top + bottom - 1) / 2.0;
  const double rx = (right - left - 1) / 2.0;
  const double ry = (bottom - top - 1) / 2.0;
  if (rx < 0 || ry < 0) return std::nullopt;

  // Parametric angle of the point where the ray towards p meets the ellipse;
  // angles grow counter-clockwise on the screen (y points down).
  const auto angle_of = [&](QPoint p) {
    return std::atan2((cy - p.y()) / std::max(ry, 0.5), (p.x() - cx) / std::max(rx, 0.5));
  };
  constexpr double kTurn = 2 * M_PI;
  const double from = angle_of(start);
  double sweep = angle_of(end) - from;
  while (sweep <= 0) sweep += kTurn;
  const int steps = std::max(8, static_cast<int>(std::ceil(sweep * std::max(rx, ry) * 4)));
  return EllipseArc{cx, cy, rx, ry, from, sweep, steps};
}

}  // namespace

void Arc(QImage& image, int left, int top, int right, int bottom, QPoint start, QPoint end, BgrColor color) {
  const std::optional<EllipseArc> arc = ArcGeometry(left, top, right, bottom, start, end);
  if (!arc) return;
  const QRgb rgb = ToRgb(color);
  QPoint previous;
  for (int i = 0; i <= arc->steps; ++i) {
    const QPointF exact = arc->At(i);
    const QPoint p(static_cast<int>(std::lround(exact.x())), static_cast<int>(std::lround(exact.y())));
    // Consecutive samples are at most a pixel apart; a line joins any that are not.
    if (i > 0 && (std::abs(p.x() - previous.x()) > 1 || std::abs(p.y() - previous.y()) > 1)) {
      WalkLine(previous, p, true, [&](int x, int y) { return Plot(image, x, y, rgb), true; });
    }
    Plot(image, p.x(), p.y(), rgb);
    previous = p;
  }
}

QPolygonF ArcCurve(int left, int top, int right, int bottom, QPoint start, QPoint end) {
  const std::optional<EllipseArc> arc = ArcGeometry(left, top, right, bottom, start, end);
  QPolygonF curve;
  if (!arc) return curve;
  for (int i = 0; i <= arc->steps; ++i) curve << arc->At(i);
  return curve;
}

void Line(QImage& image, QPoint from, QPoint to, BgrColor color) {
  const QRgb rgb = ToRgb(color);
  WalkLine(from, to, false, [&](int x, int y) { return Plot(image, x, y, rgb), true; });
}

void LineToBorder(QImage& image, QPoint from, QPoint to, BgrColor color, int max_extra) {
  const QRgb rgb = ToRgb(color);
  std::vector<QPoint> own;  // the line's pixels, which never count as the border it seeks
  WalkLine(from, to, false, [&](int x, int y) {
    Plot(image, x, y, rgb);
    own.emplace_back(x, y);
    return true;
  });
  const auto touches_border = [&](int x, int y) {
    for (int ny = y - 1; ny <= y + 1; ++ny) {
      for (int nx = x - 1; nx <= x + 1; ++nx) {
        if ((nx == x && ny == y) || !IsBlack(image, nx, ny)) continue;
        if (std::find(own.end() - std::min<std::ptrdiff_t>(3, std::ssize(own)), own.end(), QPoint(nx, ny)) == own.end()) {
          return true;
        }
      }
    }
    return false;
  };
  // Go on in the same direction from the end point, its own pixel first.
  const QPoint direction = to - from;
  const int length = std::max(std::abs(direction.x()), std::abs(direction.y()));
  if (length == 0) return;
  const QPoint beyond = to + direction * (max_extra + length) / length;
  int drawn = 0;
  WalkLine(to, beyond, true, [&](int x, int y) {
    if (!own.empty() && touches_border(own.back().x(), own.back().y())) return false;
    if (drawn++ > max_extra) return false;
    Plot(image, x, y, rgb);
    own.emplace_back(x, y);
    return true;
  });
}

void FillArea(QImage& image, QPoint seed, BgrColor color) {
  if (!Inside(image, seed.x(), seed.y()) || IsBlack(image, seed.x(), seed.y())) return;
  const QRgb rgb = ToRgb(color);
  // Visited pixels are remembered apart from their colour, so a black fill
  // does not stop itself.
  std::vector<bool> done(static_cast<std::size_t>(image.width() * image.height()), false);
  std::vector<QPoint> stack{seed};
  while (!stack.empty()) {
    const QPoint p = stack.back();
    stack.pop_back();
    const int x = p.x();
    const int y = p.y();
    if (!Inside(image, x, y)) continue;
    const std::size_t index = static_cast<std::size_t>(y * image.width() + x);
    if (done[index] || IsBlack(image, x, y)) continue;
    done[index] = true;
    *Pixel(image, x, y) = rgb;
    stack.push_back({x + 1, y});
    stack.push_back({x - 1, y});
    stack.push_back({x, y + 1});
    stack.push_back({x, y - 1});
  }
}

void Label(QImage& image, QPoint position, const QString& text, BgrColor color) {
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  QFont font = InterfaceFont(9.75, true);
  font.setPixelSize(13);  // 9.75 points at 96 dots per inch, whatever the screen
  font.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(font);
  painter.setPen(ColorFromBgr(color));
  painter.drawText(QRect(position, QSize(image.width(), image.height())), Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace draw

const std::array<FaceLayout, 6>& Faces() {
  static const std::array<FaceLayout, 6> kFaces = {{
      {"+X", {80, 60}, {70, 60}},
      {"+Y", {140, 60}, {130, 60}},
      {"+Z", {110, 30}, {100, 20}},
      {"-X", {80, 160}, {70, 140}},
      {"-Y", {140, 160}, {130, 140}},
      {"-Z", {110, 190}, {100, 180}},
  }};
  return kFaces;
}

namespace {

// Arcs as the classic bounding rectangle (right and bottom edges excluded)
// with start and end points.
struct ArcStep {
  int left, top, right, bottom;
  QPoint start, end;
};

struct Divider {
  QPoint from, to;
  bool ends_on_outline;  // drawn on until it meets the dome or the bowl
};

// A hemisphere: its outline and rim arcs, then its dividers, then its three
// faces (indices into Faces()), drawn in that order.
struct Hemisphere {
  ArcStep outline, rim;
  Divider dividers[3];
  int first_face;
};

constexpr Hemisphere kHemispheres[2] = {
    {{40, 10, 180, 180, {180, 80}, {40, 80}},  // upper dome
     {40, 100, 180, 60, {40, 80}, {180, 80}},  // upper rim
     {{{110, 98}, {110, 50}, false}, {{110, 50}, {60, 36}, true}, {{110, 50}, {160, 34}, true}},
     0},
    {{40, 70, 180, 210, {40, 140}, {210, 140}},  // lower bowl
     {38, 120, 180, 170, {210, 140}, {40, 140}},  // lower rim
     {{{110, 168}, {110, 118}, false}, {{110, 168}, {60, 186}, true}, {{110, 168}, {160, 188}, true}},
     3},
};

void DrawArc(QImage& image, const ArcStep& arc) {
  draw::Arc(image, arc.left, arc.top, arc.right, arc.bottom, arc.start, arc.end, kBlack);
}

// The slanted dividers run from the centre of a hemisphere to its outline but
// may stop a pixel or two short of it; they are drawn on until they meet it,
// so that no face's fill leaks into the next face.
void DrawDividers(QImage& image, const Divider (&dividers)[3]) {
  for (const Divider& divider : dividers) {
    if (divider.ends_on_outline) {
      draw::LineToBorder(image, divider.from, divider.to, kBlack);
    } else {
      draw::Line(image, divider.from, divider.to, kBlack);
    }
  }
}

void DrawFace(QImage& image, const FaceLayout& face, BgrColor color) {
  draw::FillArea(image, face.fill, color);
  draw::Label(image, face.label, QString::fromLatin1(face.text), LabelColor(color));
}

// The picture pixel for pixel: one-pixel outlines closed by pixel adjacency,
// faces flood-filled inside them.
void DrawHemisphereAtPixels(QImage& image, const Hemisphere& hemisphere, const BgrColor (&colors)[6]) {
  DrawArc(image, hemisphere.outline);
  DrawArc(image, hemisphere.rim);
  DrawDividers(image, hemisphere.dividers);
  for (int face = hemisphere.first_face; face < hemisphere.first_face + 3; ++face) {
    DrawFace(image, Faces()[static_cast<std::size_t>(face)], colors[face]);
  }
}

// Above one device pixel a point the same tables are drawn as curves in
// logical coordinates and QPainter places them on the image's own pixels.
// Faces are filled as polygons clipped to the hemisphere, never flood-filled:
// at device scale the outline's pixels no longer touch one another, and a
// flood fill would run out through the gaps.

// Table pixel (x, y) covers [x, x + 1) x [y, y + 1); curves run through the centres.
constexpr QPointF kPixelCentre(0.5, 0.5);
// Farther than any point of the picture from any other.
constexpr double kFar = 4 * (kPictureWidth + kPictureHeight);

QPolygonF Curve(const ArcStep& arc) {
  return draw::ArcCurve(arc.left, arc.top, arc.right, arc.bottom, arc.start, arc.end);
}

// The dome or bowl and then the rim, which starts where the other ends.
QPolygonF ClosedOutline(const Hemisphere& hemisphere) {
  QPolygonF outline = Curve(hemisphere.outline);
  outline << Curve(hemisphere.rim);
  return outline;
}

// The point the three dividers share.
QPoint Junction(const Divider (&dividers)[3]) {
  const Divider& a = dividers[0];
  const Divider& b = dividers[1];
  return a.from == b.from || a.from == b.to ? a.from : a.to;
}

QPoint FarEnd(const Divider& divider, QPoint junction) { return divider.from == junction ? divider.to : divider.from; }

double AngleFrom(QPointF centre, QPointF p) { return std::atan2(p.y() - centre.y(), p.x() - centre.x()); }

// The part of the plane between the two dividers on either side of point, as
// seen from their junction; clipped to the outline it is point's face.
QPolygonF Sector(const Divider (&dividers)[3], QPointF point) {
  const QPoint junction = Junction(dividers);
  std::array<double, 3> rays{};
  for (std::size_t i = 0; i < rays.size(); ++i) rays[i] = AngleFrom(junction, FarEnd(dividers[i], junction));
  std::sort(rays.begin(), rays.end());
  constexpr double kTurn = 2 * M_PI;
  double target = AngleFrom(junction, point);
  if (target < rays[0]) target += kTurn;
  double from = rays[2];
  double to = rays[0] + kTurn;
  if (target < rays[1]) {
    from = rays[0];
    to = rays[1];
  } else if (target < rays[2]) {
    from = rays[1];
    to = rays[2];
  }
  // Corners at most an eighth of a turn apart keep a wide sector around its point.
  const int corners = 1 + static_cast<int>(std::ceil((to - from) / (kTurn / 8)));
  QPolygonF sector{QPointF(junction)};
  for (int i = 0; i <= corners; ++i) {
    const double angle = from + (to - from) * i / corners;
    sector << QPointF(junction) + kFar * QPointF(std::cos(angle), std::sin(angle));
  }
  return sector;
}

QPen OutlinePen() { return QPen(Qt::black, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin); }

void FillFaces(QPainter& painter, const Hemisphere& hemisphere, const BgrColor (&colors)[6]) {
  painter.setPen(Qt::NoPen);
  for (int face = hemisphere.first_face; face < hemisphere.first_face + 3; ++face) {
    painter.setBrush(ColorFromBgr(colors[face]));
    painter.drawPolygon(Sector(hemisphere.dividers, Faces()[static_cast<std::size_t>(face)].fill));
  }
}

// A divider meant to end on the outline goes on past it and is cut off by the clip.
void StrokeDividers(QPainter& painter, const Divider (&dividers)[3]) {
  painter.setPen(OutlinePen());
  for (const Divider& divider : dividers) {
    QLineF line(divider.from, divider.to);
    if (divider.ends_on_outline) line.setLength(kFar);
    painter.drawLine(line);
  }
}

void PaintHemisphereAtRatio(QImage& image, const Hemisphere& hemisphere, const BgrColor (&colors)[6]) {
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.translate(kPixelCentre);
    const QPolygonF outline = ClosedOutline(hemisphere);
    QPainterPath inside;
    inside.addPolygon(outline);
    inside.closeSubpath();
    painter.setClipPath(inside);
    FillFaces(painter, hemisphere, colors);
    StrokeDividers(painter, hemisphere.dividers);
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(outline);
  }
  for (int face = hemisphere.first_face; face < hemisphere.first_face + 3; ++face) {
    const FaceLayout& layout = Faces()[static_cast<std::size_t>(face)];
    draw::Label(image, layout.label, QString::fromLatin1(layout.text), LabelColor(colors[face]));
  }
}

}  // namespace

void DrawSunSensors(QImage& image, BgrColor plus_x, BgrColor plus_y, BgrColor plus_z, BgrColor minus_x,
                    BgrColor minus_y, BgrColor minus_z) {
  image.fill(ColorFromBgr(kPictureBackground));

  const BgrColor colors[6] = {plus_x, plus_y, plus_z, minus_x, minus_y, minus_z};
  for (const Hemisphere& hemisphere : kHemispheres) {
    if (image.devicePixelRatio() == 1.0) {
      DrawHemisphereAtPixels(image, hemisphere, colors);
    } else {
      PaintHemisphereAtRatio(image, hemisphere, colors);
    }
  }
}

QImage BrightSatellite() {
  QImage satellite(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  DrawSunSensors(satellite, 0x00FFFF, 0x80FFFF, 0x0FFFFF, 0x00C0C0, 0x008080, 0xC0FFFF);
  satellite = satellite.convertToFormat(QImage::Format_ARGB32);
  const QRgb background = ColorFromBgr(kPictureBackground).rgb();
  for (int y = 0; y < satellite.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(satellite.scanLine(y));
    for (int x = 0; x < satellite.width(); ++x) {
      if (line[x] == background) line[x] = qRgba(0, 0, 0, 0);
    }
  }
  // Trim to the drawing itself, so that it fills an icon.
  return satellite.copy(QRect(38, 8, 144, 204));
}

SunSensorPicture::SunSensorPicture(QWidget* parent)
    : QWidget(parent), m_image(kPictureWidth, kPictureHeight, QImage::Format_RGB32) {
  setFixedSize(kPictureWidth, kPictureHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
  Clear();
}

void SunSensorPicture::DrawSunSensors(BgrColor plus_x, BgrColor plus_y, BgrColor plus_z, BgrColor minus_x,
                                      BgrColor minus_y, BgrColor minus_z) {
  m_colors = {plus_x, plus_y, plus_z, minus_x, minus_y, minus_z};
  nevo::DrawSunSensors(m_image, plus_x, plus_y, plus_z, minus_x, minus_y, minus_z);
  m_screen_image = QImage();
  update();
}

void SunSensorPicture::Clear() {
  m_colors.reset();
  m_image.fill(ColorFromBgr(kPictureBackground));
  m_screen_image = QImage();
  update();
}

const QImage& SunSensorPicture::ImageAt(qreal device_pixel_ratio) {
  if (device_pixel_ratio == 1.0) return m_image;
  if (m_screen_image.isNull() || m_screen_image.devicePixelRatio() != device_pixel_ratio) {
    m_screen_image = QImage(static_cast<int>(std::ceil(kPictureWidth * device_pixel_ratio)),
                            static_cast<int>(std::ceil(kPictureHeight * device_pixel_ratio)), QImage::Format_RGB32);
    m_screen_image.setDevicePixelRatio(device_pixel_ratio);
    if (m_colors) {
      const std::array<BgrColor, 6>& c = *m_colors;
      nevo::DrawSunSensors(m_screen_image, c[0], c[1], c[2], c[3], c[4], c[5]);
    } else {
      m_screen_image.fill(ColorFromBgr(kPictureBackground));
    }
  }
  return m_screen_image;
}

void SunSensorPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), ImageAt(devicePixelRatioF()));
}

}  // namespace nevo

// SPDX-License-Identifier: GPL-3.0-or-later
// A chart's picture: the data as the chart shows it, without the pointer's
// readout or the focus frame, as pixels or drawn by any painter.
#pragma once

#include <QImage>
#include <QRectF>

QT_BEGIN_NAMESPACE
class QPainter;
QT_END_NAMESPACE

namespace nevo {

class ChannelChart;

class ChartPicture {
 public:
  // chart must outlive the picture; it is drawn at its size on screen.
  explicit ChartPicture(const ChannelChart& chart) : m_chart(chart) {}

  // The pixels, without the frame the style draws around the view; the few
  // pixels the chart leaves at the view's edges are white like the chart's
  // own background, whatever the palette.
  [[nodiscard]] QImage Image() const;
  // The same drawn by painter into target, as lines and text where the
  // painter keeps them (SVG, PDF); the series as thinned for the screen.
  void Render(QPainter& painter, const QRectF& target) const;

 private:
  const ChannelChart& m_chart;
};

}  // namespace nevo

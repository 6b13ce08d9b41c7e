// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_picture.h"

#include <QBrush>
#include <QChartView>
#include <QPainter>

#include "ui/channel_chart.h"

namespace nevo {

// Turns picture mode on only for the grab and swaps the view's background to white, then puts back
// both the brush and the mode, so the chart on screen looks as before once the image is taken.
QImage ChartPicture::Image() const {
  QChartView& view = m_chart.View();
  m_chart.SetDrawingPicture(true);
  const QBrush background = view.backgroundBrush();
  view.setBackgroundBrush(Qt::white);
  // The viewport alone: the style's frame around the view stays out.
  const QImage image = view.viewport()->grab().toImage();
  view.setBackgroundBrush(background);
  m_chart.SetDrawingPicture(false);
  return image;
}

// Fills target with white first, then draws the viewport's whole rectangle scaled into target, in
// picture mode for that call only.
void ChartPicture::Render(QPainter& painter, const QRectF& target) const {
  QChartView& view = m_chart.View();
  m_chart.SetDrawingPicture(true);
  painter.fillRect(target, Qt::white);
  view.render(&painter, target, view.viewport()->rect());
  m_chart.SetDrawingPicture(false);
}

}  // namespace nevo

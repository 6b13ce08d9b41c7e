// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the program's icon as a square PNG, for the icon theme:
//   render-icon OUT.png SIZE
// The picture is the satellite the windows use as their icon.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

#include "ui/sun_sensor_picture.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: render-icon OUT.png SIZE\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const int size = std::atoi(argv[2]);
  const QImage satellite =
      nevo::BrightSatellite().scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QImage icon(size, size, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.drawImage((size - satellite.width()) / 2, (size - satellite.height()) / 2, satellite);
  painter.end();
  if (!icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "render-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the program's scalable icon as a square PNG, for the icon theme:
//   render-icon ICON.svg OUT.png SIZE
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

// Exactly three arguments are needed; std::atoi gives 0 for a SIZE that is no number, so a
// missing, non-numeric, zero or negative size all end here with the usage line and status 2.
int main(int argc, char** argv) {
  const int size = argc == 4 ? std::atoi(argv[3]) : 0;
  if (size <= 0) {
    std::fprintf(stderr, "usage: render-icon ICON.svg OUT.png SIZE\n");
    return 2;
  }
  // The application object is made only after the arguments are checked.
  QGuiApplication app(argc, argv);
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "render-icon: cannot read %s as SVG\n", argv[1]);
    return 1;
  }
  // Filled transparent first, so whatever the SVG leaves unpainted stays clear in the PNG.
  QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  // A drawing that is not square is scaled without distortion to fit the square.
  renderer.setAspectRatioMode(Qt::KeepAspectRatio);
  renderer.render(&painter);
  painter.end();
  // The painted image is premultiplied; it is turned into plain ARGB32 before it is saved as PNG,
  // and a failed save ends with status 1.
  if (!icon.convertToFormat(QImage::Format_ARGB32).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "render-icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

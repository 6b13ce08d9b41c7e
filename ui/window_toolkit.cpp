// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_toolkit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>

#include "text_encoding.h"

namespace nevo {

QStringList QtFileDialog::OpenFiles(QWidget* parent, const QString& title, const QString& filters,
                                    const QString& selected_filter) {
  QSettings settings;
  const QString folder = settings.value(QStringLiteral("open/folder")).toString();
  QString selected = selected_filter;
  const QStringList paths = QFileDialog::getOpenFileNames(parent, title, folder, filters, &selected);
  if (!paths.isEmpty()) settings.setValue(QStringLiteral("open/folder"), QFileInfo(paths.front()).absolutePath());
  return paths;
}

QString QtFileDialog::SaveFile(QWidget* parent, const QString& title, const QString& suggested,
                               const QString& filters) {
  return QFileDialog::getSaveFileName(parent, title, suggested, filters);
}

void QtMessageBox::Warning(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::warning(parent, title, text);
}

void QtMessageBox::Information(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, text);
}

bool QtDesktopShell::Open(const QUrl& address) { return QDesktopServices::openUrl(address); }

HourglassCursor::HourglassCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
HourglassCursor::~HourglassCursor() { QApplication::restoreOverrideCursor(); }

void RepaintNow() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

QColor ColorFromBgr(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

QString FromLogText(std::string_view bytes) {
  const std::string utf8 = Windows1252ToUtf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QFont InterfaceFont(double points, bool bold) {
  // Metric-compatible with the classic Windows interface font the layout was made for.
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

QFont FixedPitchFont(double points) {
  QFont font(QStringLiteral("Courier"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPointSizeF(points);
  return font;
}

void SetFittingText(QLineEdit* box, const QString& text, double points, bool bold) {
  constexpr int kMargins = 6;
  QFont font = InterfaceFont(points, bold);
  while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(text) > box->width() - kMargins) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  box->setFont(font);
  box->setText(text);
  box->setCursorPosition(0);
  box->setToolTip(text);
}

}  // namespace nevo

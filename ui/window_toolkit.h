// SPDX-License-Identifier: GPL-3.0-or-later
// The few toolkit services the windows need, behind small interfaces so that
// tests can stand in for the dialogs, the message boxes and the desktop.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <string_view>

class QLineEdit;
class QWidget;

namespace nevo {

class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // The chosen paths (one or several), or none when the user cancels.
  virtual QStringList OpenFiles(QWidget* parent, const QString& title, const QString& filters,
                                const QString& selected_filter) = 0;
  // The path to save to, starting from suggested; empty text when cancelled.
  virtual QString SaveFile(QWidget* parent, const QString& title, const QString& suggested,
                           const QString& filters) = 0;
};

class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual void Warning(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void Information(QWidget* parent, const QString& title, const QString& text) = 0;
};

class DesktopShell {
 public:
  virtual ~DesktopShell() = default;
  // Hands the address to the desktop; false when nothing could open it.
  virtual bool Open(const QUrl& address) = 0;
};

// The real services: Qt's own dialogs, message boxes and desktop services.
// The open dialog starts in the folder of the last log opened, remembered
// across runs; nothing else is kept.
class QtFileDialog : public FileDialog {
 public:
  QStringList OpenFiles(QWidget* parent, const QString& title, const QString& filters,
                        const QString& selected_filter) override;
  QString SaveFile(QWidget* parent, const QString& title, const QString& suggested,
                   const QString& filters) override;
};

class QtMessageBox : public MessageBox {
 public:
  void Warning(QWidget* parent, const QString& title, const QString& text) override;
  void Information(QWidget* parent, const QString& title, const QString& text) override;
};

class QtDesktopShell : public DesktopShell {
 public:
  bool Open(const QUrl& address) override;
};

// Shows the hourglass for as long as it lives, on every path out.
class HourglassCursor {
 public:
  HourglassCursor();
  ~HourglassCursor();
  HourglassCursor(const HourglassCursor&) = delete;
  HourglassCursor& operator=(const HourglassCursor&) = delete;
};

// Lets pending paint events run, so the window shows a change at once,
// without taking user input in the middle of a command.
void RepaintNow();

// A colour given as 0xBBGGRR, red in the low byte.
[[nodiscard]] QColor ColorFromBgr(std::uint32_t bgr);

// Log and report bytes (Windows-1252) as display text.
[[nodiscard]] QString FromLogText(std::string_view bytes);

// The interface font at a size in points; the fixed-pitch font for frame texts.
[[nodiscard]] QFont InterfaceFont(double points, bool bold = false);
[[nodiscard]] QFont FixedPitchFont(double points);

// Sets text in a box of fixed width, in the interface font at points or, for
// a text too long for that, as much smaller as it takes to fit (6 points at
// the least); the whole text is also the box's tooltip.
void SetFittingText(QLineEdit* box, const QString& text, double points, bool bold = false);

}  // namespace nevo

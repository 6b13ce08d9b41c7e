// SPDX-License-Identifier: GPL-3.0-or-later
// The few toolkit services the windows need, behind small interfaces so that
// tests can stand in for the dialogs, the message boxes and the desktop.
#pragma once

#include <functional>

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <string_view>

class QGroupBox;
class QLineEdit;
class QPalette;
class QScreen;
class QWidget;

namespace nevo {

class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // The chosen paths (one or several), or none when the user cancels. The
  // dialog starts in folder.
  virtual QStringList OpenFiles(QWidget* parent, const QString& title, const QString& folder,
                                const QString& filters, const QString& selected_filter) = 0;
  // The path to save to, starting from suggested; empty text when cancelled.
  // Without ask_before_replacing the caller asks itself about a file there.
  virtual QString SaveFile(QWidget* parent, const QString& title, const QString& suggested,
                           const QString& filters, bool ask_before_replacing) = 0;
  // The same for a picture whose size in pixels the user chooses too:
  // size comes in as the one to offer and goes out as the one chosen.
  // Asks before replacing a file.
  virtual QString SaveImage(QWidget* parent, const QString& title, const QString& suggested,
                            const QString& filters, QSize& size) = 0;
};

class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual void Warning(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void Information(QWidget* parent, const QString& title, const QString& text) = 0;
  // A yes-or-no question whose safe answer is no: true only for yes.
  virtual bool Question(QWidget* parent, const QString& title, const QString& text) = 0;
  // A line of text the user types after label; empty text when cancelled.
  // check says why a text is refused (empty text when it is taken): the
  // reason shows in the dialog, which stays open with the text to mend.
  using TextCheck = std::function<QString(const QString& text)>;
  virtual QString AskText(QWidget* parent, const QString& title, const QString& label, const TextCheck& check) = 0;
};

class DesktopShell {
 public:
  virtual ~DesktopShell() = default;
  // Hands the address to the desktop; false when nothing could open it.
  virtual bool Open(const QUrl& address) = 0;
};

// The real services: Qt's own dialogs, message boxes and desktop services.
// They keep nothing themselves; the window remembers their folders.
class QtFileDialog : public FileDialog {
 public:
  QStringList OpenFiles(QWidget* parent, const QString& title, const QString& folder, const QString& filters,
                        const QString& selected_filter) override;
  QString SaveFile(QWidget* parent, const QString& title, const QString& suggested,
                   const QString& filters, bool ask_before_replacing) override;
  // Qt's own file dialog (not the desktop's, which takes no fields of
  // ours) with the width and height below the file name.
  QString SaveImage(QWidget* parent, const QString& title, const QString& suggested, const QString& filters,
                    QSize& size) override;
};

// The sizes a saved picture may have, in pixels a side.
inline constexpr int kLeastImageSide = 100;
inline constexpr int kMostImageSide = 10000;

class QtMessageBox : public MessageBox {
 public:
  void Warning(QWidget* parent, const QString& title, const QString& text) override;
  void Information(QWidget* parent, const QString& title, const QString& text) override;
  bool Question(QWidget* parent, const QString& title, const QString& text) override;
  QString AskText(QWidget* parent, const QString& title, const QString& label, const TextCheck& check) override;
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

// How long a passing note (a CSV written) stays in a window's status line.
constexpr int kPassingNoteMs = 6000;

// A colour given as 0xBBGGRR, red in the low byte.
[[nodiscard]] QColor ColorFromBgr(std::uint32_t bgr);

// Log and report bytes (Windows-1252) as display text.
[[nodiscard]] QString FromLogText(std::string_view bytes);

// A widget whose background the design fixes keeps its text colour with it,
// so it reads the same under a dark palette as under a light one.
void SetFixedColors(QWidget* widget, QColor background, QColor text);

// Whether a palette is dark: its window darker than mid grey.
[[nodiscard]] bool IsDarkPalette(const QPalette& palette);

// The WCAG contrast ratio of two colours (1 to 21).
[[nodiscard]] double ContrastRatio(QColor a, QColor b);

// The grey of a caption on background: the design's mid grey on a light
// window, a grey light enough to read on a dark one.
[[nodiscard]] QColor CaptionGrey(QColor background);

// Has a group box draw its frame line through the middle of its caption, as
// the fixed layout assumes, whatever the style: the first row of controls
// then sits below the line, not across it. With grey_caption the caption
// is grey (CaptionGrey) while the box's contents keep the palette's text.
void UseClassicGroupFrame(QWidget* group_box, bool grey_caption = false);
// Has a round button draw its dot, when chosen, solid in the palette's
// text colour and larger under a dark palette, where the style's dim
// small dot hardly shows; under a light palette the style draws it.
void UseClearRoundButton(QWidget* button);
// The colour a group box's caption is drawn in.
[[nodiscard]] QColor GroupCaptionColor(const QWidget* group_box);

// The interface font at a size in points; the fixed-pitch font for frame texts.
[[nodiscard]] QFont InterfaceFont(double points, bool bold = false);
[[nodiscard]] QFont FixedPitchFont(double points);

// Sets text in a box of fixed width, in the interface font at points or, for
// a text too long for that, as much smaller as it takes to fit (6 points at
// the least); the whole text is also the box's tooltip.
void SetFittingText(QLineEdit* box, const QString& text, double points, bool bold = false);

// Moves a top-level window wholly onto a screen: screen where given, else
// the one the window overlaps most (the primary where it overlaps none). A
// window larger than the screen's room is made smaller where its minimum
// size allows; one that still is larger shows its top left.
void KeepOnScreen(QWidget* window, const QScreen* screen = nullptr);

// The widget that takes Tab focus for widget: itself, or the first of its
// children that does (a chart's view); widget when none does.
[[nodiscard]] QWidget* TabStopOf(QWidget* widget);

// Sets a group box's caption, elided at its end where it is wider than the
// box, with the whole caption as the box's tooltip.
void SetElidedTitle(QGroupBox* group, const QString& title);

}  // namespace nevo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window_toolkit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QDialogButtonBox>
#include <QDialog>
#include <QMessageBox>
#include <qdrawutil.h>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionGroupBox>
#include <cmath>

#include "telemetry/text_encoding.h"

namespace nevo {

// The selected filter is copied because the call takes a pointer it may write the user's choice
// into; that choice is not passed back. Cancelling yields an empty list.
QStringList QtFileDialog::OpenFiles(QWidget* parent, const QString& title, const QString& folder,
                                    const QString& filters, const QString& selected_filter) {
  QString selected = selected_filter;
  return QFileDialog::getOpenFileNames(parent, title, folder, filters, &selected);
}

// When ask_before_replacing is false, DontConfirmOverwrite suppresses the dialog's own question
// about replacing an existing file.
QString QtFileDialog::SaveFile(QWidget* parent, const QString& title, const QString& suggested,
                               const QString& filters, bool ask_before_replacing) {
  return QFileDialog::getSaveFileName(parent, title, suggested, filters, nullptr,
                                      ask_before_replacing ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
}

// size is read to fill the spin boxes and is written back only when a file is accepted.
QString QtFileDialog::SaveImage(QWidget* parent, const QString& title, const QString& suggested,
                                const QString& filters, QSize& size) {
  QFileDialog dialog(parent, title, suggested, filters);
  dialog.setObjectName(QStringLiteral("SaveImageDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The Qt-drawn dialog is required because extra widgets can only be added to its own layout, not
  // to a native one.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.selectFile(suggested);
  // If the layout is not a grid, qobject_cast gives null and the size row is never added. The
  // dialog still works, and size comes back as given, clamped to the spin boxes' range.
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  auto* fields = new QWidget(&dialog);
  auto* row = new QHBoxLayout(fields);
  row->setContentsMargins(0, 0, 0, 0);
  QSpinBox* sides[2] = {new QSpinBox(fields), new QSpinBox(fields)};
  const char* names[2] = {"ImageWidth", "ImageHeight"};
  const int values[2] = {size.width(), size.height()};
  for (int i = 0; i < 2; ++i) {
    sides[i]->setObjectName(QString::fromLatin1(names[i]));
    // setValue clamps to this range, so a size passed in outside kLeastImageSide..kMostImageSide
    // is returned clamped.
    sides[i]->setRange(kLeastImageSide, kMostImageSide);
    sides[i]->setValue(values[i]);
    sides[i]->setGroupSeparatorShown(false);
  }
  sides[0]->setAccessibleName(QStringLiteral("Image width in pixels"));
  sides[1]->setAccessibleName(QStringLiteral("Image height in pixels"));
  auto* times = new QLabel(QStringLiteral("\u00D7"), fields);
  row->addWidget(sides[0]);
  row->addWidget(times);
  row->addWidget(sides[1]);
  row->addWidget(new QLabel(QStringLiteral("pixels"), fields));
  row->addStretch(1);
  auto* label = new QLabel(QStringLiteral("Image si&ze:"), &dialog);
  // The mnemonic in "si&ze" moves focus to the width box.
  label->setBuddy(sides[0]);
  if (grid != nullptr) {
    // The size row is appended below the dialog's existing rows, with the label in column 0 and
    // the fields in column 1.
    const int at = grid->rowCount();
    grid->addWidget(label, at, 0);
    grid->addWidget(fields, at, 1);
  }
  // On cancel, or when no file is selected, an empty string is returned and size is left
  // untouched.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  size = QSize(sides[0]->value(), sides[1]->value());
  return dialog.selectedFiles().front();
}

namespace {

// A message whose text can be selected and copied: paths and addresses in it
// are there to be used.
void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  // Used for warnings and information alike; only the icon differs.
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box.exec();
}

}  // namespace

void QtMessageBox::Warning(QWidget* parent, const QString& title, const QString& text) {
  ShowMessage(parent, QMessageBox::Warning, title, text);
}

void QtMessageBox::Information(QWidget* parent, const QString& title, const QString& text) {
  ShowMessage(parent, QMessageBox::Information, title, text);
}

bool QtMessageBox::Question(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  // No is the default button, so pressing Enter does not confirm. The result is true only when Yes
  // is pressed.
  box.setDefaultButton(QMessageBox::No);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return box.exec() == QMessageBox::Yes;
}

// check returns an empty string to accept the text, or a reason to refuse it. An empty check
// accepts anything.
QString QtMessageBox::AskText(QWidget* parent, const QString& title, const QString& label, const TextCheck& check) {
  QDialog dialog(parent);
  dialog.setWindowTitle(title);
  auto* prompt = new QLabel(label, &dialog);
  auto* edit = new QLineEdit(&dialog);
  prompt->setBuddy(edit);
  auto* problem = new QLabel(&dialog);
  problem->setObjectName(QStringLiteral("AskTextProblem"));
  problem->setWordWrap(true);
  problem->hide();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // The lambda captures locals by reference, which holds because it can only run inside
  // dialog.exec() below, while they still exist.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    const QString why = check ? check(edit->text()) : QString();
    if (why.isEmpty()) {
      dialog.accept();
      return;
    }
    // Said here, the text kept to mend.
    problem->setText(why);
    problem->show();
    // A refusal that wraps takes more lines than the dialog has room for: a
    // window's least height leaves wrapped lines out.
    dialog.layout()->activate();
    dialog.resize(dialog.width(), std::max(dialog.height(), dialog.layout()->totalHeightForWidth(dialog.width())));
    // Selecting all the text lets the next keystroke replace the refused text, while arrow keys
    // still allow editing it.
    edit->selectAll();
    edit->setFocus();
  });
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(prompt);
  layout->addWidget(edit);
  layout->addWidget(problem);
  layout->addWidget(buttons);
  // Cancel returns an empty string, the same as accepting empty text when check allows it.
  return dialog.exec() == QDialog::Accepted ? edit->text() : QString();
}

bool QtDesktopShell::Open(const QUrl& address) { return QDesktopServices::openUrl(address); }

// The cursor is changed on construction and restored on destruction. Qt stacks override cursors,
// so nested instances restore in turn.
HourglassCursor::HourglassCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
HourglassCursor::~HourglassCursor() { QApplication::restoreOverrideCursor(); }

// Pending paint events run during long work, while clicks and keys stay queued until the event
// loop resumes.
void RepaintNow() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// Traced: 0x0080FF gives red 0xFF from the low byte, green 0x80 and blue 0x00.
QColor ColorFromBgr(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

// The bytes are converted to UTF-8 by Windows1252ToUtf8 first, then decoded into a QString of the
// same text.
QString FromLogText(std::string_view bytes) {
  const std::string utf8 = Windows1252ToUtf8(bytes);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QFont InterfaceFont(double points, bool bold) {
  // Metric-compatible with the classic Windows interface font the layout was made for.
  QFont font(QStringLiteral("Liberation Sans"));
  // The style hint lets Qt fall back to some sans-serif face when the named family is not
  // installed.
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

QFont FixedPitchFont(double points) {
  // Metric-compatible with Courier New; the others are Courier-like where it is missing.
  QFont font;
  // The families are tried in this order; the TypeWriter hint and fixed pitch cover a system with
  // none of them.
  font.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("Courier New"), QStringLiteral("Courier"),
                    QStringLiteral("Nimbus Mono PS"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPointSizeF(points);
  return font;
}

// A window colour with lightness below 128 on the 0–255 scale counts as dark.
bool IsDarkPalette(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

void SetFixedColors(QWidget* widget, QColor background, QColor text) {
  QPalette palette = widget->palette();
  // All three colour groups are set, so the colours persist when the window is inactive or the
  // widget is disabled.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, background);
    palette.setColor(group, QPalette::Window, background);
    palette.setColor(group, QPalette::Text, text);
    palette.setColor(group, QPalette::WindowText, text);
  }
  widget->setPalette(palette);
}

void SetElidedTitle(QGroupBox* group, const QString& title) {
  // Room for the frame's corners on both sides of the caption.
  constexpr int kCaptionMargin = 24;
  const QFontMetrics metrics(group->font());
  // The width is read at call time, so the group box must already have its final size. A later
  // resize does not re-elide the caption.
  group->setTitle(metrics.elidedText(title, Qt::ElideRight, group->width() - kCaptionMargin));
  group->setToolTip(title.trimmed());
}

// Each channel is linearised and weighted into a relative luminance, and the ratio runs from 1 for
// equal colours to 21 for black against white: (1 + 0.05) / (0 + 0.05).
double ContrastRatio(QColor a, QColor b) {
  const auto luminance = [](QColor color) {
    const auto channel = [](double value) {
      value /= 255;
      return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Light backgrounds keep the 128 grey. On dark ones the greys 128, 136, …, 248 are tried, and the
// first with contrast of at least 4.5 wins; on pure black, 128 already reaches about 5.3. White is
// the fallback.
QColor CaptionGrey(QColor background) {
  const QColor designed(128, 128, 128);
  if (background.lightness() >= 128) return designed;
  for (int grey = 128; grey <= 255; grey += 8) {
    if (ContrastRatio(QColor(grey, grey, grey), background) >= 4.5) return QColor(grey, grey, grey);
  }
  return Qt::white;
}

namespace {

// Group boxes as the fixed layout was drawn for: the frame line runs through
// the middle of the caption (which it leaves out), not below it, so the
// first row of controls sits inside the frame. Optionally the caption is
// grey, in a grey that reads on the box's background.
class ClassicGroupFrameStyle : public QProxyStyle {
 public:
  ClassicGroupFrameStyle(const QString& base, bool grey_caption) : QProxyStyle(base), m_grey_caption(grey_caption) {}

  [[nodiscard]] QColor CaptionColor(const QPalette& palette) const {
    return m_grey_caption ? CaptionGrey(palette.color(QPalette::Window)) : palette.color(QPalette::WindowText);
  }

  // The caption is moved up to the box's top edge. The frame starts half a font height lower, so
  // its top line runs level with the middle of the caption.
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override {
    QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
    if (control != CC_GroupBox) return rect;
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (box == nullptr) return rect;
    if (part == SC_GroupBoxLabel) rect.moveTop(box->rect.top());
    if (part == SC_GroupBoxFrame) {
      // Traced: a 14-pixel font height puts the frame's top 7 pixels below the box's top.
      const int middle = box->fontMetrics.height() / 2;
      rect = box->rect.adjusted(0, middle, 0, 0);
    }
    return rect;
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const auto* given = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    // Any other control, or an option that is not a group box, is drawn unchanged by the base
    // style.
    if (control != CC_GroupBox || given == nullptr) return QProxyStyle::drawComplexControl(control, option, painter, widget);
    // The option is copied so that the caption colour changes only this drawing, not the caller's
    // option.
    QStyleOptionGroupBox box = *given;
    box.palette.setColor(QPalette::WindowText, CaptionColor(box.palette));
    box.textColor = box.palette.color(QPalette::WindowText);
    // The frame, with the caption's place left out...
    if (box.subControls & SC_GroupBoxFrame) {
      QStyleOptionFrame frame;
      frame.QStyleOption::operator=(box);
      frame.features = box.features;
      frame.lineWidth = box.lineWidth;
      frame.midLineWidth = box.midLineWidth;
      frame.rect = subControlRect(control, &box, SC_GroupBoxFrame, widget);
      painter->save();
      QRegion region(box.rect);
      // The caption's rectangle, widened by 2 pixels on each side, is clipped out, so the line
      // stops short of the text. An empty caption leaves the frame unbroken.
      if (!box.text.isEmpty()) region -= subControlRect(control, &box, SC_GroupBoxLabel, widget).adjusted(-2, 0, 2, 0);
      painter->setClipRegion(region);
      drawPrimitive(PE_FrameGroupBox, &frame, painter, widget);
      painter->restore();
    }
    // ...then the caption, drawn by the style as always.
    box.subControls &= ~SC_GroupBoxFrame;
    QProxyStyle::drawComplexControl(control, &box, painter, widget);
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    // Fusion puts its frame a line below the rectangle it is given; it is
    // drawn where it is asked for here.
    if (element == PE_FrameGroupBox && baseStyle()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) == 0) {
      // Fusion's own frame image is stretched over the given rectangle with 6-pixel corners.
      // Without it, a plain rectangle in the Mid colour is drawn, shrunk by one pixel so it stays
      // inside the rectangle.
      const QPixmap pixmap(QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
      if (!pixmap.isNull()) {
        qDrawBorderPixmap(painter, option->rect, QMargins(6, 6, 6, 6), pixmap);
        return;
      }
      painter->save();
      painter->setPen(option->palette.color(QPalette::Mid));
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

 private:
  bool m_grey_caption;
};

}  // namespace

namespace {

// In a dark palette, a checked radio button is drawn unchecked and then given a dot in the Text
// colour.
class ClearRoundButtonStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element != PE_IndicatorRadioButton || !(option->state & State_On) || !IsDarkPalette(option->palette)) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    QStyleOption empty(*option);
    empty.state = (empty.state & ~State_On) | State_Off;
    QProxyStyle::drawPrimitive(element, &empty, painter, widget);
    // About the circle's centre as the style places it.
    const QRect& box = option->rect;
    const QPointF centre = QPointF(box.center()) + QPointF(1, 1);
    // The width is rounded up to odd, halved, reduced by 1 and divided by 1.9. Traced: width 14
    // becomes 15, then 7.5, then 6.5, giving a radius of about 3.42.
    const double radius = ((box.width() + (box.width() + 1) % 2) / 2.0 - 1) / 1.9;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(option->palette.color(QPalette::Text));
    painter->drawEllipse(centre, radius, radius);
    painter->restore();
  }
};

}  // namespace

// Each call creates its own style parented to the button, so it is deleted with the button.
void UseClearRoundButton(QWidget* button) {
  auto* style = new ClearRoundButtonStyle(QApplication::style()->name());
  style->setParent(button);
  button->setStyle(style);
}

// The grey caption colour is reported only for a group box styled by UseClassicGroupFrame; others
// get WindowText.
QColor GroupCaptionColor(const QWidget* group_box) {
  const auto* style = dynamic_cast<const ClassicGroupFrameStyle*>(group_box->style());
  return style != nullptr ? style->CaptionColor(group_box->palette()) : group_box->palette().color(QPalette::WindowText);
}

// The style is parented to the group box, so it is deleted with it.
void UseClassicGroupFrame(QWidget* group_box, bool grey_caption) {
  auto* style = new ClassicGroupFrameStyle(QApplication::style()->name(), grey_caption);
  style->setParent(group_box);
  group_box->setStyle(style);
}

void SetFittingText(QLineEdit* box, const QString& text, double points, bool bold) {
  constexpr int kMargins = 6;
  QFont font = InterfaceFont(points, bold);
  // The font shrinks in steps of half a point until the text fits the width less 6 pixels, or the
  // size reaches 6 points. Traced from 9 points: 8.5, 8, and so on down to at most 6.
  while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(text) > box->width() - kMargins) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  box->setFont(font);
  box->setText(text);
  // The cursor is put at the start, so text that still does not fit shows its beginning; the
  // tooltip keeps the full text.
  box->setCursorPosition(0);
  box->setToolTip(text);
}

void KeepOnScreen(QWidget* window, const QScreen* screen) {
  const QScreen* best = screen;
  if (best == nullptr) {
    best = QGuiApplication::primaryScreen();
    qint64 most = -1;
    // Without a given screen, the screen with the largest overlap wins. Because most starts at -1,
    // a window on no screen at all goes to the first screen listed.
    for (const QScreen* one : QGuiApplication::screens()) {
      const QRect common = one->availableGeometry().intersected(window->frameGeometry());
      const qint64 area = common.isEmpty() ? 0 : qint64{common.width()} * common.height();
      if (area > most) {
        most = area;
        best = one;
      }
    }
  }
  if (best == nullptr) return;
  const QRect room = best->availableGeometry();
  // The frame's own width and height (title bar, borders) stay with it.
  const QSize outside = window->frameGeometry().size();
  if (outside.width() > room.width() || outside.height() > room.height()) {
    // The client size is bounded by the available room minus the frame's title bar and borders.
    window->resize(window->size().boundedTo(room.size() - (outside - window->size())));
  }
  const QRect frame = window->frameGeometry();
  if (room.contains(frame)) return;
  // Traced: room from 0 to 1919 and a frame 800 wide at left 1500 give min(1500, 1120) = 1120, so
  // the frame moves left until it fits.
  const int x = std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width()));
  const int y = std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height()));
  // The offset is applied to pos(), so the move is correct whether or not pos() includes the
  // frame.
  window->move(window->pos() + QPoint(x, y) - frame.topLeft());
}

QWidget* TabStopOf(QWidget* widget) {
  // The widget itself is returned if it takes Tab focus. Otherwise the first descendant in
  // findChildren order that does is returned; if none does, the widget itself.
  if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) return widget;
  for (QWidget* child : widget->findChildren<QWidget*>()) {
    if ((child->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) return child;
  }
  return widget;
}

}  // namespace nevo

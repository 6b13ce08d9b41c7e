// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/channel_panel.h"

#include <QButtonGroup>
#include <algorithm>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include "telemetry/value_text.h"
#include "ui/layout_controls.h"
#include "ui/sun_sensor_picture.h"
#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// Colours of the boxes, as 0xBBGGRR numbers.
constexpr BgrColor kSelectedValueBox = 0xC0FFFF;
constexpr BgrColor kCorrectionBox = 0xC0C0C0;
// The correction box while its text is not a number, and the note above it.
constexpr BgrColor kCorrectionWarning = 0x80C8FF;
constexpr BgrColor kCorrectionNoteBack = 0xC0FFFF;
// A value beyond a red limit, and beyond a yellow one: tints that keep the
// black text readable and differ from the chosen channels' light yellow.
constexpr BgrColor kRedValueBox = 0xA8A8FF;
constexpr BgrColor kYellowValueBox = 0x58C8FF;

// The Sensors (0) and Analog (1) groups, in the panel's parent's coordinates.
constexpr QRect kGroupPlaces[2] = {{16, 24, 433, 121}, {16, 152, 433, 121}};

// A channel row: button, name, value and unit, left edges per column.
struct RowColumn {
  int button, name, value, unit;
};
constexpr RowColumn kColumns[2] = {{8, 32, 128, 184}, {224, 248, 344, 400}};
constexpr QSize kButtonSize(17, 17), kNameSize(97, 17), kValueSize(49, 19), kUnitSize(25, 17);
constexpr int RowTop(int row) { return 16 + 16 * row; }

// Where each channel's row is: in the Sensors (0) or Analog (1) group, column, row.
struct RowPlace {
  int group, column, row;
};
constexpr RowPlace kRowPlaces[kChannelCount] = {
    {0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}, {0, 0, 5},  // sun sensors
    {0, 1, 0}, {0, 1, 1}, {0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 1, 5},  // temperatures
    {1, 0, 0}, {1, 0, 1}, {1, 0, 2}, {1, 0, 3}, {1, 0, 4}, {1, 0, 5},  // voltages
    {1, 1, 0}, {1, 1, 1}, {1, 1, 3},                                   // 18, 19, interval
};
constexpr int kCorrectionRow = 5;  // right column of the Analog group
constexpr int kCorrectionNoteRow = 4;  // free, just above the box
constexpr QSize kCorrectionNoteSize(145, 15);

constexpr int kButtonCount = kChannelCount - 1;

void SetBackground(QWidget* widget, BgrColor color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, ColorFromBgr(color));
  palette.setColor(QPalette::Window, ColorFromBgr(color));
  widget->setPalette(palette);
}

}  // namespace

ChannelPanel::ChannelPanel(QWidget* parent) : QWidget(parent) {
  auto* sensors = MakeGroup(this, QStringLiteral("Frame4"), QStringLiteral("Sensors"), false, true);
  auto* analog = MakeGroup(this, QStringLiteral("Frame5"), QStringLiteral("Analog"), false, true);
  sensors->setGeometry(kGroupPlaces[0]);
  analog->setGeometry(kGroupPlaces[1]);
  BuildRows(sensors, analog);
  BuildCorrection(analog);
}

void ChannelPanel::BuildRows(QWidget* sensors, QWidget* analog) {
  m_button_group = new QButtonGroup(this);
  m_button_group->setExclusive(true);
  QWidget* const groups[2] = {sensors, analog};
  for (int c = 0; c < kChannelCount; ++c) {
    const RowPlace& place = kRowPlaces[c];
    QWidget* group = groups[place.group];
    const RowColumn& column = kColumns[place.column];
    const int top = RowTop(place.row);
    if (c < kButtonCount) {
      auto* button = new QRadioButton(group);
      button->setObjectName(IndexedName("Option1", c));
      button->setGeometry(QRect(QPoint(column.button, top), kButtonSize));
      m_button_group->addButton(button, c);
      button->installEventFilter(this);
      UseClearRoundButton(button);
      m_buttons[c] = button;
    }
    m_names[c] = MakeLabel(group, IndexedName("Label1", c), QString());
    // A click on a channel's name picks it as its button does.
    if (c < kButtonCount) m_names[c]->installEventFilter(this);
    m_names[c]->setGeometry(QRect(QPoint(column.name, top), kNameSize));
    m_values[c] = MakeBox(group, IndexedName("Text1", c), true);
    m_values[c]->setGeometry(QRect(QPoint(column.value, top), kValueSize));
    m_units[c] = MakeLabel(group, IndexedName("Label2", c), QString());
    m_units[c]->setGeometry(QRect(QPoint(column.unit, top), kUnitSize));
    SetFixedColors(m_values[c], ColorFromBgr(kWhite), Qt::black);
    m_marks[c] = MakeLabel(group, IndexedName("LimitMark", c), QString());
    m_marks[c]->setGeometry(QRect(QPoint(column.unit, top), QSize(14, kUnitSize.height())));
    m_marks[c]->setAlignment(Qt::AlignCenter);
    m_marks[c]->hide();
  }
  connect(m_button_group, &QButtonGroup::idClicked, this, &ChannelPanel::Picked);
}

void ChannelPanel::BuildCorrection(QWidget* analog) {
  const int top = RowTop(kCorrectionRow);
  auto* label = MakeLabel(analog, QStringLiteral("Label15"), QStringLiteral("correction value"));
  label->setGeometry(QRect(QPoint(kColumns[1].name, top), kNameSize));
  m_correction = MakeBox(analog, QStringLiteral("Text5"), false);
  m_correction->setGeometry(QRect(QPoint(kColumns[1].value, top), kValueSize));
  m_correction->setText(QStringLiteral("400"));
  label->setBuddy(m_correction);
  connect(m_correction, &QLineEdit::textChanged, this, &ChannelPanel::ShowCorrectionState);

  m_correction_note = MakeLabel(analog, QStringLiteral("CorrectionNote"), QString());
  m_correction_note->setGeometry(QRect(QPoint(kColumns[1].name, RowTop(kCorrectionNoteRow)), kCorrectionNoteSize));
  m_correction_note->setFont(InterfaceFont(7));
  m_correction_note->setAlignment(Qt::AlignCenter);
  m_correction_note->setAutoFillBackground(true);
  SetFixedColors(m_correction_note, ColorFromBgr(kCorrectionNoteBack), Qt::black);
  m_correction_note->hide();
  ShowCorrectionState();
}

void ChannelPanel::ShowNames(const ChannelTable& channels) {
  for (int c = 0; c < kChannelCount; ++c) {
    m_names[c]->setText(FromLogText(channels[c].Name));
    m_units[c]->setText(FromLogText(channels[c].Unit));
    if (c < kButtonCount) m_buttons[c]->setAccessibleName(FromLogText(channels[c].Name).trimmed());
  }
}

void ChannelPanel::Highlight(const std::vector<int>& channels) {
  m_highlighted = channels;
  PaintValueBoxes();
}

void ChannelPanel::PaintValueBoxes() {
  for (int c = 0; c < kChannelCount; ++c) {
    const LimitState state = m_states[c];
    const bool chosen = std::find(m_highlighted.begin(), m_highlighted.end(), c) != m_highlighted.end();
    SetBackground(m_values[c], IsRed(state)                 ? kRedValueBox
                               : Severity(state) == 1       ? kYellowValueBox
                               : chosen && c < kButtonCount ? kSelectedValueBox
                                                            : kWhite);
  }
}

void ChannelPanel::ShowLimitStates(const std::array<LimitState, kChannelCount>& states,
                                   const std::array<QString, kChannelCount>& words) {
  m_states = states;
  for (int c = 0; c < kChannelCount; ++c) {
    const LimitState state = states[c];
    QLabel* mark = m_marks[c];
    m_values[c]->setToolTip(words[c]);
    if (state == LimitState::kWithin) {
      mark->hide();
      continue;
    }
    const bool high = IsHigh(state);
    mark->setText(IsRed(state) ? (high ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC"))
                               : (high ? QStringLiteral("\u25B3") : QStringLiteral("\u25BD")));
    mark->setToolTip(words[c]);
    // Just after the unit's text, whatever its width.
    const QRect unit = m_units[c]->geometry();
    const int after = m_units[c]->text().isEmpty() ? 0 : m_units[c]->fontMetrics().horizontalAdvance(m_units[c]->text()) + 2;
    mark->move(unit.left() + after, unit.top());
    // The palette's text colour: readable in a light and a dark palette.
    mark->show();
  }
  PaintValueBoxes();
}

void ChannelPanel::CheckButton(int channel) { m_buttons[channel]->setChecked(true); }

QString ChannelPanel::CorrectionText() const { return m_correction->text(); }

bool ChannelPanel::CorrectionIsNumber() const { return IsWhollyNumber(m_correction->text().toStdString()); }

void ChannelPanel::SetDecodedCorrection(std::optional<double> correction) {
  m_decoded_correction = correction;
  ShowCorrectionState();
}

void ChannelPanel::ShowCorrectionState() {
  const std::string text = m_correction->text().toStdString();
  const std::string warning = CorrectionTextWarning(text);
  SetFixedColors(m_correction, ColorFromBgr(warning.empty() ? kCorrectionBox : kCorrectionWarning), Qt::black);
  m_correction->setToolTip(warning.empty() ? QStringLiteral("The number added to every analog reading; read at each load")
                                           : QString::fromStdString(warning));
  const bool other = m_decoded_correction && *m_decoded_correction != LeadingNumber(text);
  m_correction_note->setVisible(other);
  if (other) {
    m_correction_note->setText(QStringLiteral("values shown decoded with ") +
                               QString::fromStdString(FormatShortest(*m_decoded_correction)));
    m_correction_note->setToolTip(QStringLiteral("Reload (F5) decodes the log with the correction in the box"));
  }
}

bool ChannelPanel::eventFilter(QObject* watched, QEvent* event) {
  // A name answers on release, as a button does; a plain click clicks the
  // button, so the button shows the choice and Picked follows from it.
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    for (int c = 0; c < kButtonCount; ++c) {
      if (watched == m_names[c]) {
        if (static_cast<QMouseEvent*>(event)->modifiers() & Qt::ControlModifier) {
          emit Toggled(c);
        } else {
          m_buttons[c]->click();
        }
        return true;
      }
    }
  }
  // A Ctrl+press on a button is taken before the button sees it, so the
  // button neither checks nor says it was clicked.
  if (event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::LeftButton && (press->modifiers() & Qt::ControlModifier)) {
      for (int c = 0; c < kButtonCount; ++c) {
        if (watched == m_buttons[c]) {
          emit Toggled(c);
          return true;
        }
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace nevo

// SPDX-License-Identifier: GPL-3.0-or-later
// The 21 channel rows of the main window (round button, name, value box and
// unit) in their Sensors and Analog groups, and the correction box. The
// panel says which channel the user picked or toggled; what that shows is
// the window's business.
#pragma once

#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "telemetry/channel_table.h"
#include "telemetry/limits/channel_limits.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace nevo {

class ChannelPanel : public QWidget {
  Q_OBJECT
 public:
  // The panel draws nothing of its own. It lies over its parent from the
  // parent's corner, so the groups keep their places in the parent's
  // coordinates; the parent gives it the size that holds them.
  explicit ChannelPanel(QWidget* parent);

  // The channels' names and units; screen readers name each button after its channel.
  void ShowNames(const ChannelTable& channels);
  // Marks the value boxes of the chosen channels; the other boxes go plain.
  void Highlight(const std::vector<int>& channels);
  // The shown frame's values against the limits: a box beyond a red limit
  // turns red, beyond a yellow one amber, and a triangle beside it points
  // the way (filled for red, hollow for yellow), with words in the tooltip
  // ("above red high 5.5"), so that colour is never alone.
  void ShowLimitStates(const std::array<LimitState, kChannelCount>& states,
                       const std::array<QString, kChannelCount>& words);
  // Checks the channel's round button; neither Picked nor Toggled follows.
  void CheckButton(int channel);
  // The value boxes Text1(0..20), which the frame view writes.
  [[nodiscard]] const std::array<QLineEdit*, kChannelCount>& ValueBoxes() const { return m_values; }
  // The correction box's text as typed, read at each load. While it is not
  // a number the box shows the warning colour and says why in its tooltip.
  [[nodiscard]] QString CorrectionText() const;
  // The correction the values on screen were decoded with, none before a
  // load. A note above the box names it while the box holds another.
  void SetDecodedCorrection(std::optional<double> correction);
  [[nodiscard]] bool CorrectionIsNumber() const;

 signals:
  // A plain click on a channel's round button or name: chart that channel alone.
  void Picked(int channel);
  // A Ctrl+click on a channel's round button or name: add or remove it.
  void Toggled(int channel);

 protected:
  // Clicks on the names, and Ctrl+clicks on the buttons.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildRows(QWidget* sensors, QWidget* analog);
  void BuildCorrection(QWidget* analog);
  // The value boxes' backgrounds: the limit state, else the highlight.
  void PaintValueBoxes();
  // The box's colours and tooltip and the note, after a change of either.
  void ShowCorrectionState();

  // The last channel, the telemetry interval, has no button: it cannot be charted.
  std::array<QRadioButton*, kChannelCount - 1> m_buttons{};  // Option1(0..19)
  std::array<QLabel*, kChannelCount> m_names{};               // Label1(c)
  std::array<QLineEdit*, kChannelCount> m_values{};           // Text1(c)
  std::array<QLabel*, kChannelCount> m_units{};               // Label2(c)
  std::array<QLabel*, kChannelCount> m_marks{};               // LimitMark(c)
  std::array<LimitState, kChannelCount> m_states{};
  std::vector<int> m_highlighted;
  QButtonGroup* m_button_group = nullptr;
  QLineEdit* m_correction = nullptr;  // Text5
  QLabel* m_correction_note = nullptr;
  std::optional<double> m_decoded_correction;
};

}  // namespace nevo

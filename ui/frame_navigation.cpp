// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frame_navigation.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>

#include "telemetry/frame_store.h"
#include "ui/frame_list_model.h"
#include "ui/go_to.h"
#include "ui/window_toolkit.h"

namespace nevo {

// menu is the Qt parent, so this object lives as long as the menu. The list's entry changes are
// followed from here on, whatever moved them.
FrameNavigation::FrameNavigation(QMenu* menu, const Controls& controls, const FrameStore& frames, MessageBox& messages,
                                 QWidget* window, const QString& title)
    : QObject(menu), m_controls(controls), m_frames(frames), m_messages(messages), m_window(window), m_title(title) {
  QAction* go_to = menu->addAction(QStringLiteral("&Go to..."), this, &FrameNavigation::GoTo);
  go_to->setObjectName(QStringLiteral("GoTo"));
  go_to->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  menu->addSeparator();
  // Each step command has two shortcuts: Next Frame answers both Alt+Right and Page Down. The
  // lambda captures the step, so one Step serves both directions.
  const struct {
    const char* text;
    const char* name;
    int step;
    QKeyCombination keys[2];
  } steps[] = {{"&Next Frame", "NextFrame", 1, {Qt::ALT | Qt::Key_Right, QKeyCombination(Qt::Key_PageDown)}},
               {"&Previous Frame", "PreviousFrame", -1, {Qt::ALT | Qt::Key_Left, QKeyCombination(Qt::Key_PageUp)}}};
  for (const auto& step : steps) {
    QAction* action = menu->addAction(QString::fromLatin1(step.text));
    action->setObjectName(QString::fromLatin1(step.name));
    action->setShortcuts({QKeySequence(step.keys[0]), QKeySequence(step.keys[1])});
    connect(action, &QAction::triggered, this, [this, n = step.step] { Step(n); });
  }
  connect(m_controls.list, &QComboBox::currentIndexChanged, this, &FrameNavigation::OnEntryChanged);
}

// Nothing happens past either end: at entry 0, Previous Frame stays put. A change made here
// reaches OnEntryChanged through currentIndexChanged.
void FrameNavigation::Step(int step) {
  const int index = m_controls.list->currentIndex() + step;
  if (index >= 0 && index < m_controls.list->count()) m_controls.list->setCurrentIndex(index);
}

// The dialog's check and the final lookup both use FrameToGoTo, so an accepted text names a frame.
// An empty result ends the command.
void FrameNavigation::GoTo() {
  // A text that names no frame is said in the dialog, which stays open.
  const QString text = m_messages.AskText(
      m_window, QStringLiteral("Go to"), QStringLiteral("Frame number or reception time (UTC):"),
      [this](const QString& typed) {
        return FrameToGoTo(typed, m_frames) ? QString() : typed + QStringLiteral(" is no frame of this log.");
      });
  if (text.isEmpty()) return;
  if (const std::optional<std::size_t> frame = FrameToGoTo(text, m_frames)) {
    // Frames count from 1 and entries from 0: frame 7 is entry 6.
    m_controls.list->setCurrentIndex(static_cast<int>(*frame) - 1);
  }
}

// A frame outside 1 to the model's count is ignored, so no entry is chosen that the list does not
// hold.
void FrameNavigation::Show(std::uint64_t frame) {
  if (frame >= 1 && frame <= m_controls.model->Count()) m_controls.list->setCurrentIndex(static_cast<int>(frame - 1));
}

// currentIndex is -1 when no entry is chosen, which maps to 0.
std::size_t FrameNavigation::Shown() const {
  const int index = m_controls.list->currentIndex();
  return index >= 0 ? static_cast<std::size_t>(index) + 1 : 0;
}

// OnEntryChanged is called directly, because setting the same index again would emit no change.
bool FrameNavigation::ShowAgain() {
  const int index = m_controls.list->currentIndex();
  if (index < 0) return false;
  OnEntryChanged(index);
  return true;
}

// An entry beyond the store's frames is ignored. The box is written before FrameChosen, so
// listeners find the position already shown.
void FrameNavigation::OnEntryChanged(int index) {
  if (index < 0) return;
  const auto frame = static_cast<std::size_t>(index) + 1;
  if (frame > m_frames.size()) return;
  WritePosition(frame);
  emit FrameChosen(frame);
}

// The total is the list's entry count, so "#2/5" is frame 2 of five entries.
void FrameNavigation::WritePosition(std::size_t frame) {
  SetFittingText(m_controls.position,
                 QStringLiteral("#") + QString::number(frame) + QStringLiteral("/") +
                     QString::number(m_controls.list->count()),
                 8);
}

// The newest frame counts as shown only when there is an entry and it is the last: entry 4 of 5.
// Signals are blocked while the list empties, so no FrameChosen is sent for the vanished entry.
void FrameNavigation::LoadStarting() {
  m_entry_before_load = m_controls.list->currentIndex();
  m_at_end_before_load = m_entry_before_load >= 0 && m_entry_before_load + 1 == m_controls.list->count();
  const QSignalBlocker quiet(m_controls.list);
  m_controls.model->SetCount(0);
}

// Still quiet: the list refills and takes its entry with no FrameChosen. A replaced store gets no
// entry (-1) until ShowAfterLoad; a failed load gets its old index back.
void FrameNavigation::LoadFinished(bool frames_replaced) {
  const QSignalBlocker quiet(m_controls.list);
  m_controls.model->SetCount(m_frames.size());
  m_controls.list->setCurrentIndex(frames_replaced ? -1 : m_entry_before_load);
}

// A followed reload whose view was at the end takes the new last entry, any other reload keeps the
// old index, and a new log takes 0. An index out of range (an old -1, or past a shorter log) falls
// back to 0. Signals are not blocked here, so the entry reaches OnEntryChanged.
bool FrameNavigation::ShowAfterLoad(bool keep_view, bool following) {
  const int count = m_controls.list->count();
  if (count == 0) {
    m_controls.position->clear();
    return false;
  }
  const int entry = keep_view && following && m_at_end_before_load ? count - 1
                    : keep_view                                   ? m_entry_before_load
                                                                  : 0;
  m_controls.list->setCurrentIndex(entry >= 0 && entry < count ? entry : 0);
  return true;
}

// at_end is judged against the old count, before Grow. With 10 frames and entry 9 shown, growing
// to 12 selects entry 11 (frame 12); with no entry chosen, the newest is shown as well. Otherwise
// only the box's total changes.
void FrameNavigation::Grew(std::uint64_t last) {
  const int index = m_controls.list->currentIndex();
  const bool at_end = index >= 0 && static_cast<std::uint64_t>(index) + 1 == m_controls.model->Count();
  m_controls.model->Grow(last);
  if (at_end || index < 0) {
    // The newest frame, as it arrives.
    m_controls.list->setCurrentIndex(static_cast<int>(last) - 1);
  } else {
    WritePosition(static_cast<std::size_t>(index) + 1);
  }
}

}  // namespace nevo

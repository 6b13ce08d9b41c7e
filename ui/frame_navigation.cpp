// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frame_navigation.h"

#include <QComboBox>
#include <QMenu>

#include "ui/go_to.h"
#include "ui/window_toolkit.h"

namespace nevo {

FrameNavigation::FrameNavigation(QMenu* menu, QComboBox* frame_list, const FrameStore& frames, MessageBox& messages,
                                 QWidget* window, const QString& title)
    : QObject(menu), m_frame_list(frame_list), m_frames(frames), m_messages(messages), m_window(window), m_title(title) {
  QAction* go_to = menu->addAction(QStringLiteral("&Go to..."), this, &FrameNavigation::GoTo);
  go_to->setObjectName(QStringLiteral("GoTo"));
  go_to->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  menu->addSeparator();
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
}

void FrameNavigation::Step(int step) {
  const int index = m_frame_list->currentIndex() + step;
  if (index >= 0 && index < m_frame_list->count()) m_frame_list->setCurrentIndex(index);
}

void FrameNavigation::GoTo() {
  const QString text =
      m_messages.AskText(m_window, QStringLiteral("Go to"), QStringLiteral("Frame number or reception time (UTC):"));
  if (text.isEmpty()) return;
  if (const std::optional<std::size_t> frame = FrameToGoTo(text, m_frames)) {
    m_frame_list->setCurrentIndex(static_cast<int>(*frame) - 1);
  } else {
    m_messages.Information(m_window, m_title, text + QStringLiteral(" is no frame of this log."));
  }
}

}  // namespace nevo

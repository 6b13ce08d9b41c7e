// SPDX-License-Identifier: GPL-3.0-or-later
// Moving through the frames from anywhere in the window: Next Frame and
// Previous Frame (Alt+Right/Left, Page Down/Up) and Go to... (Ctrl+G, a
// frame number or a reception time, read by FrameToGoTo). The frame list
// is the one place a frame is chosen; these only move its entry.
#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QMenu;
class QWidget;

namespace nevo {

class FrameStore;
class MessageBox;

class FrameNavigation : public QObject {
  Q_OBJECT
 public:
  // Adds the commands to menu; they move frame_list's entry among frames.
  // Go to asks through messages, over window, titled title.
  FrameNavigation(QMenu* menu, QComboBox* frame_list, const FrameStore& frames, MessageBox& messages, QWidget* window,
                  const QString& title);

  void Step(int step);
  void GoTo();

 private:
  QComboBox* m_frame_list;
  const FrameStore& m_frames;
  MessageBox& m_messages;
  QWidget* m_window;
  QString m_title;
};

}  // namespace nevo

// SPDX-License-Identifier: GPL-3.0-or-later
// The frame cursor: which frame the window shows. The frame list is the one
// place a frame is chosen; this moves its entry from anywhere in the window
// (Next Frame and Previous Frame, Alt+Right/Left and Page Down/Up; Go to...,
// Ctrl+G, a frame number or a reception time read by FrameToGoTo; a click on
// a chart), decides the entry after a load and while a followed log grows,
// and writes the position box ("#2/5").
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QComboBox;
class QLineEdit;
class QMenu;
class QWidget;

namespace nevo {

class FrameListModel;
class FrameStore;
class MessageBox;

class FrameNavigation : public QObject {
  Q_OBJECT
 public:
  // The controls the cursor moves and writes; the model is the list's.
  struct Controls {
    QComboBox* list;
    FrameListModel* model;
    QLineEdit* position;
  };

  // Adds the commands to menu; they move the list's entry among frames.
  // Go to asks through messages, over window, titled title.
  FrameNavigation(QMenu* menu, const Controls& controls, const FrameStore& frames, MessageBox& messages,
                  QWidget* window, const QString& title);

  void Step(int step);
  void GoTo();
  // Shows frame n (counted from 1), as a click on a chart's point asks;
  // a frame the list does not hold is left alone.
  void Show(std::uint64_t frame);
  // The frame shown (counted from 1; 0 for none).
  [[nodiscard]] std::size_t Shown() const;
  // Says the frame shown once more (FrameChosen), as after a load that
  // changed nothing; false when none is shown.
  bool ShowAgain();

  // A load is about to start: the list lets go of the old frames, and the
  // entry shown (and whether it was the newest) is kept for afterwards.
  void LoadStarting();
  // The load ended: the list holds the store's frames. A load that could
  // not read its logs left the frames, so their entry comes back silently;
  // new frames wait for ShowAfterLoad.
  void LoadFinished(bool frames_replaced);
  // The entry after a load that replaced the frames: a reload (keep_view)
  // keeps the frame shown, a new log shows its first frame, and a followed
  // log loaded anew keeps a view at the newest frame there. False, with
  // the position box empty, when there is no frame.
  bool ShowAfterLoad(bool keep_view, bool following);
  // Frames up to last were added to a followed log: a view at the newest
  // frame (or at none) moves on to last, a frame the user chose stays.
  void Grew(std::uint64_t last);

 signals:
  // The list's entry changed to frame n (counted from 1), whose position
  // the box already says.
  void FrameChosen(std::size_t frame);

 private:
  void OnEntryChanged(int index);
  void WritePosition(std::size_t frame);

  Controls m_controls;
  const FrameStore& m_frames;
  MessageBox& m_messages;
  QWidget* m_window;
  QString m_title;
  int m_entry_before_load = -1;
  bool m_at_end_before_load = false;  // the newest frame was shown when the load began
};

}  // namespace nevo

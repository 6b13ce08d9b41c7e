// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_window_set.h"

#include "ui/channel_chart.h"
#include "ui/chart_window.h"
#include "ui/chart_window_memory.h"
#include "ui/frame_navigation.h"
#include "ui/image_actions.h"
#include "ui/window_toolkit.h"

namespace nevo {

ChartWindow* ChartWindowSet::New(const std::vector<int>& channels) {
  // Made on frame numbers, so Make leaves the window's default axis as it is.
  ChartWindow* window = Make(channels, ChartAxis::kFrameNumber);
  // In front of the main window and wholly on its screen; once more when
  // shown, as its frame is known only then.
  window->move(m_main->frameGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
  KeepOnScreen(window, m_main->screen());
  window->show();
  KeepOnScreen(window, m_main->screen());
  return window;
}

ChartWindow* ChartWindowSet::Make(const std::vector<int>& channels, ChartAxis axis) {
  auto* window = new ChartWindow(m_ties.pass, m_ties.session, m_ties.messages, channels, m_main);
  // Frame numbers are the window's default, so only another axis needs SetAxis.
  if (axis != ChartAxis::kFrameNumber) window->SetAxis(axis);
  // The caption is asked for when needed, so it follows later channel changes.
  m_ties.images.AttachChart(window->Chart(), [window] { return window->Caption(); }, window->AxisActions());
  QObject::connect(window, &ChartWindow::FrameClicked, &m_ties.navigation, &FrameNavigation::Show);
  // window is the context, so the connection ends when the window is deleted; this is captured, so
  // the set must outlive its windows.
  QObject::connect(window, &ChartWindow::LinkedRangeMoved, window,
                   [this, window](ChartAxis on, double first, double last) { FollowLinked(window, on, first, last); });
  QObject::connect(window, &ChartWindow::LinkJoined, window, [this, window] { JoinLinked(window); });
  // The new window marks the main window's frame at once rather than at the next ShowFrame.
  window->ShowFrame(m_ties.navigation.Shown());
  // The last limits given to SetLimits, so a later window draws the same as the earlier ones.
  window->Chart()->SetLimits(m_limits);
  return window;
}

void ChartWindowSet::FollowLinked(const ChartWindow* from, ChartAxis axis, double first, double last) const {
  for (ChartWindow* window : Open()) {
    // Only visible, linked windows on the same axis, other than the sender, follow.
    if (window != from && window->Linked() && window->Chart()->Axis() == axis) window->Chart()->ShowXRange(first, last);
  }
}

void ChartWindowSet::JoinLinked(ChartWindow* window) const {
  for (const ChartWindow* other : Open()) {
    // The first other linked window on the same axis, in opening order, gives its range; with none
    // the window keeps its own.
    if (other != window && other->Linked() && other->Chart()->Axis() == window->Chart()->Axis()) {
      const auto [first, last] = other->Chart()->VisibleRange();
      window->Chart()->ShowXRange(first, last);
      return;
    }
  }
}

void ChartWindowSet::SetLimits(const Limits& limits) {
  m_limits = limits;
  // Unlike Open, this also reaches closed windows still waiting to be deleted.
  for (ChartWindow* window : m_main->findChildren<ChartWindow*>(Qt::FindDirectChildrenOnly)) {
    window->Chart()->SetLimits(limits);
  }
}

void ChartWindowSet::ShowFrame(std::size_t frame) const {
  for (ChartWindow* window : Open()) window->ShowFrame(frame);
}

std::vector<ChartWindow*> ChartWindowSet::Open() const {
  std::vector<ChartWindow*> windows;
  // A window closed a moment ago waits to be deleted, hidden.
  for (ChartWindow* window : m_main->findChildren<ChartWindow*>(Qt::FindDirectChildrenOnly)) {
    if (window->isVisible()) windows.push_back(window);
  }
  return windows;
}

void ChartWindowSet::RememberAndClose() {
  std::vector<ChartWindowState> kept;
  // Collected once: the same windows are saved and then closed, so the kept list matches what is
  // closed.
  const std::vector<ChartWindow*> windows = Open();
  for (const ChartWindow* window : windows) {
    kept.push_back({window->Channels(), window->AskedAxis(), window->Linked(), window->saveGeometry()});
  }
  ChartWindowMemory(m_ties.settings).Save(kept);
  // Each window deletes itself later on close (WA_DeleteOnClose).
  for (ChartWindow* window : windows) window->close();
}

void ChartWindowSet::Restore() {
  for (const ChartWindowState& state : ChartWindowMemory(m_ties.settings).Load()) {
    ChartWindow* window = Make(state.channels, state.axis);
    window->SetLinked(state.linked);
    // The saved geometry replaces the start size before the window is shown.
    window->restoreGeometry(state.geometry);
    KeepOnScreen(window);
    window->show();
  }
}

}  // namespace nevo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window_probe.h"

#include "ui/chart_window_set.h"
#include "ui/info_dialog.h"
#include "ui/load_session.h"
#include "ui/main_window.h"

namespace nevo {

// Each call reads or sets the window's live state through its session and that session's command.
// The probe keeps nothing of its own, so every answer holds as of the moment it is asked.
void MainWindowProbe::SetProgressDelay(int milliseconds) { m_window.m_session->Command().SetProgressDelay(milliseconds); }
const QString& MainWindowProbe::LastProgressText() const { return m_window.m_session->Command().LastProgressText(); }
bool MainWindowProbe::IsLoading() const { return m_window.IsLoading(); }
LoadProgressWindow* MainWindowProbe::ProgressWindow() const { return m_window.m_session->Command().Progress(); }

bool MainWindowProbe::IsFollowing() const { return m_window.IsFollowing(); }
FollowCommand* MainWindowProbe::Follower() const { return m_window.m_session->Follower(); }
bool MainWindowProbe::IsReceiving() const { return m_window.IsReceiving(); }
QString MainWindowProbe::StatusText() const { return m_window.StatusText(); }

InfoDialog* MainWindowProbe::Info() const { return m_window.m_info.data(); }

// Gives the first entry of the selection, or -1 when the selection is empty: channels {4, 7} give
// 4.
int MainWindowProbe::SelectedChannel() const {
  const std::vector<int>& channels = SelectedChannels();
  return channels.empty() ? -1 : channels.front();
}

const std::vector<int>& MainWindowProbe::SelectedChannels() const { return m_window.m_chart_selection.Channels(); }
// The probe returns a vector of its own, so chart windows opened or closed later do not show in
// it.
std::vector<ChartWindow*> MainWindowProbe::ChartWindows() const { return m_window.m_chart_windows->Open(); }
LoadSettings MainWindowProbe::CurrentSettings() const { return m_window.CurrentSettings(); }

}  // namespace nevo

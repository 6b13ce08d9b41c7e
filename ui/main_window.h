// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: menus, the top strip, the channel panel, the sun-sensor
// picture, the chart and the frame text. It is the one place where the
// windows meet the decoding core.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "telemetry/channel_table.h"
#include "ui/chart_selection.h"
#include "ui/frame_view.h"
#include "ui/load_command.h"
#include "telemetry/load/log_decoder.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSettings;

namespace nevo {

class ArchiveCommands;
class ArchiveDialogs;
class ChannelChart;
class ChannelPanel;
class ChartPresenter;
class ChartWindow;
class ChartWindowSet;
class CsvExportCommand;
class DesktopShell;
class DialogFolders;
class FileDialog;
class FollowStatus;
class FrameListModel;
class FrameTableWindow;
class FrameNavigation;
class ImageActions;
class InfoDialog;
class LimitsCommands;
class LimitsView;
class LiveReception;
class LoadSession;
struct LiveChoice;
class MessageBox;
class RecentLogs;
class SunSensorPicture;

// What the window asks of the desktop; tests hand in stand-ins.
struct WindowServices {
  FileDialog& file_dialog;
  MessageBox& messages;
  DesktopShell& shell;
  // Where the window remembers its recent logs and its x-axis choice; none:
  // the program's own settings.
  QSettings* settings = nullptr;
  // Now: the time live frames are received at, and where the archive's
  // last hours and days end; none: the system's.
  std::function<std::time_t()> clock = {};
  // The archive commands' dialogs; none: the real ones.
  ArchiveDialogs* archive_dialogs = nullptr;
  // Says something on the desktop (a red limit passed while a log grows);
  // none: the system tray or the desktop's notification service.
  std::function<void(const QString& title, const QString& text)> notify = {};
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(Pass& state, const WindowServices& services, QWidget* parent = nullptr);
  ~MainWindow() override;

  // File, Open Text File: the dialog, then the load of the chosen log.
  void OpenCommand();
  // The open command after its dialog, with path as the user's choice
  // (empty text when the dialog was cancelled).
  void OpenChosenPath(const QString& path);
  // The same for several logs, shown as one sequence of frames (none: the
  // dialog was cancelled).
  void OpenChosenPaths(const QStringList& paths);
  // File, Reload: the current logs again with the current settings, keeping
  // the shown frame and the chosen channels where they still exist.
  void Reload();
  // File, Follow Log: while on, lines added to the one log loaded show as
  // they arrive.
  void SetFollowing(bool on);
  // File, Receive Live: frames from a radio modem or the APRS network are
  // added to the station log, which is loaded and followed. False (said)
  // when the station log cannot be added to.
  bool StartReceiving(const LiveChoice& choice);
  void StopReceiving();
  // File, Export CSV: every frame of the load into a CSV file.
  void ExportCsv();
  // File, Export Chart Data (and the charts' context menus): the channels
  // of a chart (the main one when none is given) over the frames in view.
  void ExportChartData(ChannelChart* chart = nullptr);
  // The Info menu: opens the dialog, or brings it to the front when open.
  void ShowInfo();
  // File, Exit: closes every window and ends the program.
  void Exit();

  // What the chart's x axis shows (View menu and the chart's context menu).
  void SetChartAxis(ChartAxis axis);
  // View, New Chart Window: another chart, of the main chart's channels to
  // start with; it follows the pass and closes with this window.
  ChartWindow* NewChartWindow();
  // The picture and the chart as images: their context menus, copying and saving.
  [[nodiscard]] ImageActions& Images() const { return *m_images; }
  // Ctrl+click on a round button or a channel's name: adds or removes the channel.
  void ToggleChannel(int channel);

 protected:
  void showEvent(QShowEvent* event) override;
  // Closing the window during a load cancels the load, and the window
  // closes once it has stopped.
  void closeEvent(QCloseEvent* event) override;
  // A new palette: the boxes that follow it are coloured anew.
  void changeEvent(QEvent* event) override;

  // A file dropped on the window opens as if chosen in the open dialog.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The tests' view of what the program never asks of the window.
  friend class MainWindowProbe;

  [[nodiscard]] bool IsLoading() const;
  [[nodiscard]] bool IsFollowing() const;
  [[nodiscard]] bool IsReceiving() const;
  // What the status line says while following or receiving, empty while hidden.
  [[nodiscard]] QString StatusText() const;
  // What the menus and the correction box ask of the next load.
  [[nodiscard]] LoadSettings CurrentSettings() const;

  void BuildControls();
  void BuildArchiveCommands();
  // The limits: where they show, and the commands that change them.
  void BuildLimits();
  // View, Frame Table: made at its first use, then shown again.
  void ShowFrameTable();
  // The frame position's and frame text's colours, for the palette now.
  void ShowPlainBoxes();
  void BuildMenus();
  void PlaceControls();

  void OnLoadStarting();
  void OnLoadFinished(const LoadReport& report, bool keep_view);
  // After a load that changed nothing: the file-name box and the values
  // show the pass that is still there.
  void ShowUnchangedPass();
  void OnLogGrew(std::uint64_t first, std::uint64_t last);
  void ShowFollowStatus(const QString& note = {});
  // A note that stays a few seconds in the status line.
  void ShowPassingNote(const QString& note);
  // The file-name box: the log of the frame shown, all logs in its tooltip.
  void ShowLogName(std::size_t frame);
  // After a load that replaced the frames; keep_view: a reload.
  void FinishLoad(bool keep_view);
  void UpdateCommands();
  void OnFrameSelected(std::size_t frame);
  void OnChannelSelected(int channel);
  // Highlights the chosen channels' value boxes and charts them; keep_range
  // keeps the x range in view.
  void ShowChosenChannels(bool keep_range);
  // The chart of the chosen channels alone, built anew from the store.
  void ChartChosenChannels(bool keep_range);
  void UpdateAxisActions();

  Pass& m_state;
  WindowServices m_services;

  ChannelPanel* m_channels = nullptr;  // Frame4 and Frame5 with the channel rows, Text5
  QLineEdit* m_time_stamp = nullptr;   // Text3(0)
  QLineEdit* m_file_name = nullptr;   // Text3(1)
  QComboBox* m_frame_list = nullptr;  // Combo1
  FrameListModel* m_frame_model = nullptr;
  FrameNavigation* m_navigation = nullptr;  // the frame cursor: the list's entry and the position box
  QLineEdit* m_frame_position = nullptr;  // Text2
  QLineEdit* m_frame_text = nullptr;      // Text4
  QGroupBox* m_chart_group = nullptr;     // Frame1
  ChannelChart* m_chart = nullptr;        // MSChart1
  SunSensorPicture* m_picture = nullptr;  // Picture1
  ImageActions* m_images = nullptr;
  CsvExportCommand* m_csv = nullptr;
  RecentLogs* m_recent = nullptr;
  QAction* m_prefix_mode = nullptr;       // findu
  QAction* m_write_report = nullptr;      // WriteTLMFile
  QAction* m_export_csv = nullptr;
  QAction* m_reload = nullptr;
  QAction* m_open = nullptr;
  QAction* m_info_action = nullptr;
  QAction* m_follow_action = nullptr;
  QAction* m_receive_action = nullptr;  // File, Receive Live
  LiveReception* m_live = nullptr;
  ArchiveCommands* m_archive = nullptr;  // File, Open Archive and Add Logs to Archive
  LimitsCommands* m_limits = nullptr;    // File, Load Limits and Settings, Limits
  LimitsView* m_limits_view = nullptr;   // the limits on the boxes, charts and View, Alarms
  FrameTableWindow* m_frame_table = nullptr;  // View, Frame Table, once opened
  std::unique_ptr<ArchiveDialogs> m_own_archive_dialogs;  // when the services bring none
  QAction* m_open_archive = nullptr;
  QAction* m_add_to_archive = nullptr;
  std::array<QAction*, 3> m_axis_actions{};  // frame number, reception time, on-board time
  FrameViewControls m_frame_view;
  QPointer<InfoDialog> m_info;
  ChartSelection m_chart_selection;
  std::unique_ptr<ChartPresenter> m_chart_view;  // m_chart shows m_chart_selection
  std::unique_ptr<ChartWindowSet> m_chart_windows;
  LoadSession* m_session;  // the logs shown and the commands that load and follow them
  QSettings* m_settings;  // the services' settings, or m_own_settings
  std::unique_ptr<QSettings> m_own_settings;
  std::unique_ptr<DialogFolders> m_folders;  // where the file dialogs start
  QAction* m_export_chart = nullptr;
  FollowStatus* m_status = nullptr;  // the status line while following
  bool m_centred = false;
};

}  // namespace nevo

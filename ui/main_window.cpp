// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QApplication>
#include <QActionGroup>
#include <QStatusBar>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QProxyStyle>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>

#include "telemetry/archive/archive_target.h"
#include "telemetry/live/packet_source.h"
#include "telemetry/value_text.h"
#include "ui/archive_choice.h"
#include "ui/archive_commands.h"
#include "ui/archive_view.h"
#include "ui/receptions_panel.h"
#include "ui/channel_chart.h"
#include "ui/channel_panel.h"
#include "ui/chart_presenter.h"
#include "ui/chart_window.h"
#include "ui/chart_window_set.h"
#include "ui/dialog_folders.h"
#include "ui/csv_export_command.h"
#include "ui/follow_status.h"
#include "ui/alarms_panel.h"
#include "ui/desktop_notice.h"
#include "ui/limits_commands.h"
#include "ui/limits_view.h"
#include "ui/live_reception.h"
#include "ui/load_session.h"
#include "ui/receive_live_dialog.h"
#include "ui/frame_list_model.h"
#include "ui/frame_table_window.h"
#include "ui/frame_navigation.h"
#include "ui/image_actions.h"
#include "ui/info_dialog.h"
#include "ui/layout_controls.h"
#include "ui/open_check.h"
#include "ui/recent_logs.h"
#include "telemetry/files/safe_file.h"
#include "ui/sun_sensor_picture.h"
#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// The central widget's fixed size, which every rectangle in kPlaces is laid out within; with the
// layout's SetFixedSize constraint set in the constructor, the window's size follows from it plus
// the menu bar, the archive dock and the status line.
constexpr QSize kClientSize(735, 618);
// Used both as the window's title and as the caption of every message box the window and its
// command helpers raise, so they all say the same name.
constexpr const char* kTitle = "Nevo Telemetry Decoder";

// Colours of the window, as 0xBBGGRR numbers.
constexpr BgrColor kScrollBarFace = 0xC8C8C8;
// The light palette's face of the frame position and frame text boxes in ShowPlainBoxes; under a
// dark palette it is not used.
constexpr BgrColor kButtonFace = 0xF0F0F0;

// One hand-placed control: name is looked up as a child's objectName by PlaceControls, so each
// name here must match a setObjectName call made while the controls are built.
struct Place {
  const char* name;
  QRect rect;  // left, top, width, height within the parent
};

// The fixed controls. ChannelPanel and Picture1 sit inside Frame2, MSChart1
// inside Frame1. The panel starts at Frame2's corner and reaches the far
// corner of its groups Frame4 and Frame5, which it places itself.
constexpr Place kPlaces[] = {
    {"T", {16, 8, 73, 17}},
    {"Text3_0", {96, 8, 105, 19}},
    {"Text3_1", {208, 8, 313, 19}},
    {"Combo1", {528, 8, 81, 21}},
    // Wide enough for a million frames' "#1000000/1000000" at the design's size.
    {"Text2", {616, 8, 113, 19}},
    {"Line2", {0, 32, 735, 1}},
    {"Frame2", {8, 48, 721, 281}},
    {"ChannelPanel", {0, 0, 449, 273}},
    {"Picture1", {464, 32, 237, 241}},
    {"Frame1", {8, 336, 721, 257}},
    {"MSChart1", {8, 16, 705, 233}},
    {"Text4", {8, 600, 721, 19}},
};

// The frame list's popup is a plain list: the styled popup measures every
// entry, which takes seconds with a million of them.
class PlainComboPopupStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  // Answering 0 for SH_ComboBox_Popup makes the combo box open a plain list below itself instead
  // of the style's own popup; every other hint is left to the wrapped style.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* result) const override {
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, result);
  }
};

// Both roles are set because a widget may draw its foreground with either; the plain horizontal
// line Line2 is drawn in its foreground colour, which is how it comes out grey.
void SetTextColor(QWidget* widget, QColor color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Text, color);
  palette.setColor(QPalette::WindowText, color);
  widget->setPalette(palette);
}

}  // namespace

// The order of the build steps matters: BuildLimits needs the channel panel from BuildControls,
// BuildMenus connects actions to the archive commands, the limits commands and the live reception,
// and its closing UpdateCommands asks m_live whether it receives. The settings lambda given to
// LoadSession reads menu actions made later in BuildMenus; the LoadSession constructor only stores
// it, so it is first called when a load starts.
MainWindow::MainWindow(Pass& state, const WindowServices& services, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_state(state),
      m_services(services),
      m_session(new LoadSession(state, this, 500, [this] { return CurrentSettings(); })),
      m_settings(services.settings),
      m_own_settings(services.settings == nullptr ? std::make_unique<QSettings>() : nullptr) {
  // Without settings from the services, the window's own default QSettings is used, kept in
  // m_own_settings so that it lives exactly as long as the window.
  if (m_settings == nullptr) m_settings = m_own_settings.get();
  // Charts ask the session for reception times, so the main chart and every chart window share one
  // table, which the session extends on each call as a followed log grows.
  m_chart_selection.ShareReceptionTimes([this]() -> const std::vector<double>& { return m_session->ReceptionTimes(); });
  m_folders = std::make_unique<DialogFolders>(*m_settings);
  // The name the window has always had: tests and readers look it up by it.
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kTitle));
  connect(m_session, &LoadSession::Starting, this, &MainWindow::OnLoadStarting);
  connect(m_session, &LoadSession::Finished, this, &MainWindow::OnLoadFinished);
  connect(m_session, &LoadSession::Grew, this, &MainWindow::OnLogGrew);
  connect(m_session, &LoadSession::FollowNote, this, [this](const QString& text) { ShowFollowStatus(text); });
  // A close during a load is refused in closeEvent and turned into CancelAndClose; once the load
  // has stopped, LoadSession emits CloseRequested and this close() runs closeEvent again, now with
  // no load running.
  connect(m_session, &LoadSession::CloseRequested, this, &QWidget::close);
  // Unchecking the Follow action emits toggled, which reaches SetFollowing(false): the session
  // stops following and the status line hides, before the warning names the log that stopped being
  // followed.
  connect(m_session, &LoadSession::FollowStopped, this, [this](const QString& why) {
    m_follow_action->setChecked(false);
    m_services.messages.Warning(this, QString::fromLatin1(kTitle),
                                m_session->ShownNames().value(0) + QStringLiteral("\n\n") + why);
  });
  BuildControls();
  BuildArchiveCommands();
  BuildLimits();
  // An injected clock from the services is passed on when there is one; otherwise LiveReception
  // keeps its own.
  m_live = m_services.clock ? new LiveReception(*m_session, this, m_services.clock) : new LiveReception(*m_session, this);
  connect(m_live, &LiveReception::StatusChanged, this, [this] { ShowFollowStatus(); });
  // The station log's path goes into the file name box and into Recent Logs as soon as its load
  // begins.
  connect(m_live, &LiveReception::LogLoading, this, [this](const QString& path) {
    m_file_name->setText(path);
    // A station log is opened again from Recent Logs like any log.
    m_recent->Add({path});
  });
  connect(m_live, &LiveReception::LogFollowed, this, [this] {
    UpdateCommands();
    ShowFollowStatus();
  });
  // PlaceControls runs after every control exists, since it finds each one by name among all of
  // the window's children.
  BuildMenus();
  PlaceControls();
  // Tab in reading order: the channel buttons and the correction box (the
  // panel's own order), the chart, and the frame list last, whose place at
  // the top right would otherwise make it the first stop.
  QWidget::setTabOrder(TabStopOf(m_chart), m_frame_list);
  // The two callbacks are asked at each export, so a picture is never written over a log that is
  // shown at that moment or its report.
  m_images = new ImageActions(this, QString::fromLatin1(kTitle), m_services.file_dialog, m_services.messages, *m_folders,
                              {[this] { return m_session->ShownNames(); }, [this] { return m_session->ShownFiles().Protected(); }});
  m_csv = new CsvExportCommand(this, QString::fromLatin1(kTitle), m_services.file_dialog, m_services.messages,
                               *m_folders, m_state, *m_session);
  // A CSV written from a chart window says so in that window; one written from this window goes to
  // the status line as a passing note.
  connect(m_csv, &CsvExportCommand::Written, this, [this](const QString& note, QWidget* window) {
    if (auto* chart_window = qobject_cast<ChartWindow*>(window)) {
      chart_window->ShowNote(note);
    } else {
      ShowPassingNote(note);
    }
  });
  connect(m_images, &ImageActions::ChartDataWanted, this, &MainWindow::ExportChartData);
  m_images->Attach(m_picture, m_chart, m_chart_group, QList<QAction*>(m_axis_actions.begin(), m_axis_actions.end()));
  // Made after BuildMenus, because the set is tied to the frame navigation that BuildMenus
  // creates.
  m_chart_windows = std::make_unique<ChartWindowSet>(
      this, ChartWindowSet::Ties{m_state, *m_session, m_services.messages, *m_images, *m_navigation, *m_settings});
  // The window takes its size from its contents and cannot be resized by the user.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // The start state is the same as before any load: channel names from the pass, empty value
  // boxes, and the limits kept from the last run read back in.
  InitChannels(m_state.Channels);
  m_channels->ShowNames(m_state.Channels);
  m_frame_view.values[0]->clear();
  m_frame_view.values[1]->clear();
  m_limits->ReadKept();
}

// Desktop notices go through the injected notify function when the services give one, otherwise
// through ShowDesktopNotice. The limits file is kept in the folder of the settings file, so a
// different settings file also keeps its own limits.
void MainWindow::BuildLimits() {
  m_limits_view = new LimitsView(this, m_state, *m_channels,
                                 m_services.notify ? m_services.notify : std::function(ShowDesktopNotice));
  // Kept beside the window's settings: the user's configuration folder.
  m_limits = new LimitsCommands({this, QString::fromLatin1(kTitle), QFileInfo(m_settings->fileName()).absolutePath(),
                                 m_services.file_dialog, m_services.messages});
  // Every change of the limits reaches the three places that draw them: the alarms view, the main
  // chart and each chart window, always in this order.
  connect(m_limits, &LimitsCommands::Changed, this, [this] {
    const Limits& limits = m_limits->Current();
    m_limits_view->Apply(limits);
    m_chart->SetLimits(limits);
    m_chart_windows->SetLimits(limits);
  });
}

MainWindow::~MainWindow() = default;

// Each object name given here must match an entry of kPlaces, or PlaceControls cannot place the
// control.
void MainWindow::BuildControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  client->setFixedSize(kClientSize);
  client->setFont(InterfaceFont(8));
  setCentralWidget(client);

  MakeLabel(client, QStringLiteral("T"), QStringLiteral("Time Stamp:"), true);
  // The time stamp is shown in bold, on the scroll bar grey with black text; the file name box
  // below it uses the same grey with blue text.
  m_time_stamp = MakeBox(client, QStringLiteral("Text3_0"), true);
  m_time_stamp->setFont(InterfaceFont(8, true));
  SetFixedColors(m_time_stamp, ColorFromBgr(kScrollBarFace), Qt::black);
  m_file_name = MakeBox(client, QStringLiteral("Text3_1"), true);
  SetFixedColors(m_file_name, ColorFromBgr(kScrollBarFace), QColor(0, 0, 255));

  m_frame_list = new QComboBox(client);
  m_frame_list->setObjectName(QStringLiteral("Combo1"));
  m_frame_list->setFont(InterfaceFont(8));
  m_frame_model = new FrameListModel(m_frame_list);
  m_frame_list->setModel(m_frame_model);
  m_frame_list->setMaxVisibleItems(20);
  // The proxy wraps a fresh instance of the application's style, found by name; setStyle does not
  // take ownership, so the proxy is parented to the combo box and deleted with it.
  auto* popup_style = new PlainComboPopupStyle(QApplication::style()->name());
  popup_style->setParent(m_frame_list);
  m_frame_list->setStyle(popup_style);
  // With uniform sizes the list view measures one row and applies it to all, which keeps a list of
  // a million frames quick to open.
  if (auto* list = qobject_cast<QListView*>(m_frame_list->view())) list->setUniformItemSizes(true);
  // A long list needs its scroll bar to be got through.
  m_frame_list->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  m_frame_position = MakeBox(client, QStringLiteral("Text2"), true, false);
  // Its colours, and the frame text's, follow the palette: ShowPlainBoxes.

  auto* line = new QFrame(client);
  line->setObjectName(QStringLiteral("Line2"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  // Grey, through the line's foreground roles (see SetTextColor).
  SetTextColor(line, QColor(128, 128, 128));

  auto* telemetry = MakeGroup(client, QStringLiteral("Frame2"), QStringLiteral("Telemetry"), true);
  m_channels = new ChannelPanel(telemetry);
  m_channels->setObjectName(QStringLiteral("ChannelPanel"));
  // Picked charts that one channel alone; Toggled adds a channel to the charted ones or removes
  // it, which ChartSelection may refuse.
  connect(m_channels, &ChannelPanel::Picked, this, &MainWindow::OnChannelSelected);
  connect(m_channels, &ChannelPanel::Toggled, this, &MainWindow::ToggleChannel);

  m_picture = new SunSensorPicture(telemetry);
  m_picture->setObjectName(QStringLiteral("Picture1"));

  m_chart_group = MakeGroup(client, QStringLiteral("Frame1"), QString(), true);
  m_chart = new ChannelChart(m_chart_group);
  m_chart->setObjectName(QStringLiteral("MSChart1"));
  m_chart->setToolTip(QStringLiteral("graphical value"));
  m_chart->SetEmptyText(QStringLiteral("No log loaded"));
  // The presenter draws the pass's frames for the channels and axis that m_chart_selection holds
  // onto the main chart.
  m_chart_view = std::make_unique<ChartPresenter>(m_state, m_chart_selection, *m_chart);

  m_frame_text = MakeBox(client, QStringLiteral("Text4"), true, false);
  m_frame_text->setFont(FixedPitchFont(9.75));
  // Called only once m_frame_text exists; changeEvent checks for it for the same reason.
  ShowPlainBoxes();

  // The bundle of boxes that ShowFrame fills for a chosen frame and ClearFrameView empties.
  m_frame_view = {m_channels->ValueBoxes(), m_time_stamp, m_frame_text, m_picture};

  setAcceptDrops(true);

  // The status line shows only while a log is followed or a note passes;
  // its room is kept while it is hidden, so that the window keeps its size.
  m_status = new FollowStatus(this);
  // Stretch 1 lets the follow status take the whole width of the line.
  statusBar()->addWidget(m_status, 1);
  statusBar()->setSizeGripEnabled(false);
  QSizePolicy status_policy = statusBar()->sizePolicy();
  status_policy.setRetainSizeWhenHidden(true);
  statusBar()->setSizePolicy(status_policy);
  // Hidden from the start; ShowFollowStatus and ShowPassingNote show it when there is something to
  // say.
  statusBar()->hide();
  // A passing note goes with its time; the line stays only while following.
  connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
    // An empty message is what the status bar reports when a passing note times out; the line then
    // hides unless a log is still followed.
    if (message.isEmpty() && !IsFollowing()) statusBar()->hide();
  });
}

// The window makes its own archive dialogs only when the services bring none; the clock likewise
// falls back to std::time.
void MainWindow::BuildArchiveCommands() {
  if (m_services.archive_dialogs == nullptr) {
    m_own_archive_dialogs = std::make_unique<QtArchiveDialogs>(m_services.file_dialog);
  }
  m_archive = new ArchiveCommands(
      {this, QString::fromLatin1(kTitle), *m_session, m_services.file_dialog, m_services.messages,
       m_services.archive_dialogs != nullptr ? *m_services.archive_dialogs : *m_own_archive_dialogs, *m_settings,
       *m_folders, m_services.clock ? m_services.clock : [] { return std::time(nullptr); },
       [this] { return CurrentSettings(); }});
  // Below the frame view while an archive's range is shown.
  addDockWidget(Qt::BottomDockWidgetArea, m_archive->Panel());
  const ArchiveView* view = &m_archive->View();
  connect(view, &ArchiveView::Loading, this, [this](const QString& name) {
    m_file_name->setText(name);
    // Cursor at 0 keeps the beginning of a long name in view rather than its end.
    m_file_name->setCursorPosition(0);
    // The range at the end of a long name may not show in the box.
    m_file_name->setToolTip(name);
  });
  connect(view, &ArchiveView::StatusChanged, this, [this] {
    UpdateCommands();
    ShowFollowStatus();
  });
  // The status line stays while something else still reports in it: live reception or the
  // following of a log.
  connect(view, &ArchiveView::Closed, this, [this] {
    if (!IsReceiving() && !IsFollowing()) statusBar()->hide();
    // Several logs name themselves in the tooltip; one log needs none.
    if (m_session->ShownNames().size() <= 1) m_file_name->setToolTip(QString());
  });
}

// The object names set on menus and actions are the ones tests look them up by, as with the
// window's own name. UpdateCommands at the end sets their enabled states once every action exists.
void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setFont(InterfaceFont(8));
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("MnuFile"));
  file->setToolTipsVisible(true);
  m_open = file->addAction(QStringLiteral("&Open Text File"), this, &MainWindow::OpenCommand);
  m_open->setObjectName(QStringLiteral("MenuTextFileOpen"));
  m_open->setShortcut(QKeySequence::Open);
  m_recent = new RecentLogs(file->addMenu(QStringLiteral("Recent &Logs")), *m_settings);
  connect(m_recent, &RecentLogs::Chosen, this, &MainWindow::OpenChosenPath);
  m_open_archive = file->addAction(QStringLiteral("Open &Archive..."), m_archive, &ArchiveCommands::Open);
  m_open_archive->setObjectName(QStringLiteral("OpenArchive"));
  m_open_archive->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  m_open_archive->setToolTip(QStringLiteral("The frames an archive holds for a span of time, as they are added"));
  m_add_to_archive = file->addAction(QStringLiteral("A&dd Logs to Archive..."), m_archive, &ArchiveCommands::AddLogs);
  m_add_to_archive->setObjectName(QStringLiteral("AddToArchive"));
  QAction* load_limits = file->addAction(QStringLiteral("Load Li&mits..."), m_limits, &LimitsCommands::Load);
  load_limits->setObjectName(QStringLiteral("LoadLimits"));
  load_limits->setToolTip(QStringLiteral("Channel limits from a file, used from now on"));
  m_export_csv = file->addAction(QStringLiteral("&Export CSV..."), this, &MainWindow::ExportCsv);
  m_export_csv->setObjectName(QStringLiteral("ExportCsv"));
  m_export_csv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  m_export_chart = file->addAction(QStringLiteral("Export C&hart Data..."), this, [this] { ExportChartData(); });
  m_export_chart->setObjectName(QStringLiteral("ExportChartData"));
  m_export_chart->setToolTip(QStringLiteral("The charted channels over the frames in view, as CSV"));
  m_reload = file->addAction(QStringLiteral("&Reload"), this, &MainWindow::Reload);
  m_reload->setObjectName(QStringLiteral("Reload"));
  m_reload->setShortcut(QKeySequence::Refresh);
  m_follow_action = file->addAction(QStringLiteral("&Follow Log"));
  m_follow_action->setObjectName(QStringLiteral("FollowLog"));
  m_follow_action->setCheckable(true);
  m_follow_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  // toggled carries changes made by code as well as by the user, so every setChecked on this
  // action that is not blocked ends in SetFollowing.
  connect(m_follow_action, &QAction::toggled, this, &MainWindow::SetFollowing);
  m_receive_action = file->addAction(QStringLiteral("Receive &Live..."));
  m_receive_action->setObjectName(QStringLiteral("ReceiveLive"));
  m_receive_action->setCheckable(true);
  m_receive_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  m_receive_action->setToolTip(QStringLiteral("Frames from a radio modem or the APRS network, into a station log that is followed"));
  // The checked state is driven only by the outcome: turning the action on unchecks it again at
  // once, with its signals blocked, and StartReceiving checks it only after reception has started;
  // a cancelled dialog or a choice that cannot be made leaves it unchecked.
  connect(m_receive_action, &QAction::triggered, this, [this](bool on) {
    if (!on) {
      StopReceiving();
      return;
    }
    const QSignalBlocker quiet(m_receive_action);
    m_receive_action->setChecked(false);
    ReceiveLiveDialog dialog(this, *m_settings, m_services.file_dialog);
    if (dialog.exec() != QDialog::Accepted) return;
    QString why;
    if (const std::optional<LiveChoice> choice = dialog.Choice(why)) StartReceiving(*choice);
  });
  file->addSeparator();
  QAction* exit = file->addAction(QStringLiteral("E&xit"), this, &MainWindow::Exit);
  exit->setObjectName(QStringLiteral("MenuFileExit"));
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // From a chart window or the frame table too, as from any of the program's windows.
  exit->setShortcutContext(Qt::ApplicationShortcut);

  QMenu* settings = bar->addMenu(QStringLiteral("&Settings"));
  settings->setObjectName(QStringLiteral("MnuSettings"));
  m_prefix_mode = settings->addAction(QStringLiteral("&timestamped from http://www.findu.com"));
  m_prefix_mode->setObjectName(QStringLiteral("findu"));
  m_write_report = settings->addAction(QStringLiteral("&Write TLM File"));
  m_write_report->setObjectName(QStringLiteral("WriteTLMFile"));
  // Both load options start checked; CurrentSettings reads them at each load.
  for (QAction* option : {m_prefix_mode, m_write_report}) {
    option->setCheckable(true);
    option->setChecked(true);
  }
  settings->addSeparator();
  QAction* limits = settings->addAction(QStringLiteral("&Limits..."), m_limits, &LimitsCommands::Edit);
  limits->setObjectName(QStringLiteral("EditLimits"));

  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  view->setObjectName(QStringLiteral("MnuView"));
  view->setToolTipsVisible(true);
  auto* axes = new QActionGroup(this);
  // The index i is cast straight to ChartAxis here and in UpdateAxisActions, so these items must
  // stay in the order of the enum's values 0 to 2.
  const std::pair<const char*, const char*> axis_items[] = {{"X Axis: &Frame Number", "AxisFrameNumber"},
                                                            {"X Axis: &Reception Time", "AxisReceptionTime"},
                                                            {"X Axis: &On-Board Time", "AxisOnBoardTime"}};
  for (int i = 0; i < 3; ++i) {
    QAction* action = view->addAction(QString::fromLatin1(axis_items[i].first));
    action->setObjectName(QString::fromLatin1(axis_items[i].second));
    action->setCheckable(true);
    axes->addAction(action);
    connect(action, &QAction::triggered, this, [this, i] { SetChartAxis(static_cast<ChartAxis>(i)); });
    m_axis_actions[static_cast<std::size_t>(i)] = action;
  }
  m_axis_actions[0]->setChecked(true);
  // The x-axis choice of the last run.
  const int axis = m_settings->value(QStringLiteral("chart/axis"), 0).toInt();
  if (axis > 0 && axis < 3) SetChartAxis(static_cast<ChartAxis>(axis));
  view->addSeparator();
  QAction* chart_window = view->addAction(QStringLiteral("New &Chart Window"), this, [this] { NewChartWindow(); });
  chart_window->setObjectName(QStringLiteral("NewChartWindow"));
  chart_window->setShortcut(QKeySequence::New);
  // show, raise and activateWindow together bring an already open panel to the front rather than
  // leaving it behind other windows.
  QAction* alarms = view->addAction(QStringLiteral("&Alarms"), this, [this] {
    AlarmsPanel& panel = m_limits_view->Panel();
    panel.show();
    panel.raise();
    panel.activateWindow();
  });
  alarms->setObjectName(QStringLiteral("ShowAlarms"));
  QAction* table = view->addAction(QStringLiteral("Frame &Table"), this, &MainWindow::ShowFrameTable);
  table->setObjectName(QStringLiteral("ShowFrameTable"));
  table->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  table->setToolTip(QStringLiteral("The frames as a table: sorted, filtered, copied as CSV"));
  alarms->setToolTip(QStringLiteral("Each onset and clear of a limit violation in the frames shown"));
  m_navigation = new FrameNavigation(view, {m_frame_list, m_frame_model, m_frame_position}, m_state.Frames,
                                     m_services.messages, this, QString::fromLatin1(kTitle));
  // Every way of choosing a frame (the list, the chart, the alarms view, the frame table) goes
  // through FrameNavigation::Show, whose FrameChosen updates this window and the archive view
  // alike.
  connect(m_navigation, &FrameNavigation::FrameChosen, this, &MainWindow::OnFrameSelected);
  connect(m_navigation, &FrameNavigation::FrameChosen, &m_archive->View(), &ArchiveView::FrameShown);
  connect(m_chart, &ChannelChart::FrameClicked, m_navigation, &FrameNavigation::Show);
  connect(m_limits_view, &LimitsView::FrameChosen, m_navigation, &FrameNavigation::Show);

  m_info_action = bar->addAction(QStringLiteral("&Info"), this, &MainWindow::ShowInfo);
  m_info_action->setObjectName(QStringLiteral("MnuInfo"));
  UpdateCommands();
}

// Loading disables nearly every command; exporting also needs frames in the pass, and reloading
// needs logs that were loaded.
void MainWindow::UpdateCommands() {
  const bool idle = !IsLoading();
  m_open->setEnabled(idle);
  m_open_archive->setEnabled(idle);
  m_add_to_archive->setEnabled(idle);
  m_info_action->setEnabled(idle);
  m_export_csv->setEnabled(idle && !m_state.Frames.empty());
  m_export_chart->setEnabled(idle && !m_state.Frames.empty());
  m_reload->setEnabled(idle && !m_session->Paths().isEmpty());
  // Following is for one log at a time.
  const bool one_log = m_session->Paths().size() == 1;
  // Receiving follows the station log, and an archive's range follows
  // itself: following a file is the other way.
  m_follow_action->setEnabled(idle && one_log && !IsReceiving() && !m_archive->View().IsShowing());
  m_receive_action->setEnabled(idle);
  // The tooltip tells why Follow is unavailable only for several logs; in every other case it
  // describes the command.
  m_follow_action->setToolTip(m_session->Paths().size() > 1 ? QStringLiteral("Following is for one log; several are shown")
                                                            : QStringLiteral("Shows the frames added to the log as they arrive"));
}

// Rectangles are relative to each widget's parent, so ChannelPanel and Picture1 sit within Frame2
// and MSChart1 within Frame1.
void MainWindow::PlaceControls() {
  for (const Place& place : kPlaces) {
    auto* widget = findChild<QWidget*>(QString::fromLatin1(place.name));
    Q_ASSERT(widget != nullptr);
    widget->setGeometry(place.rect);
  }
}

// m_centred makes the placing run on the first show only; later shows, as after a restore from
// minimised, leave the window where it is.
void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (m_centred) return;
  m_centred = true;
  // Once this window is there, so that they stand in front of it.
  QTimer::singleShot(0, this, [this] { m_chart_windows->Restore(); });
  // Where the window stood when it last closed. Its geometry as Qt keeps
  // it, frame and all: a position read back with move() gained the frame's
  // offset at every start.
  const QByteArray geometry = m_settings->value(QStringLiteral("window/geometry")).toByteArray();
  // Three sources in turn: the geometry saved by closeEvent, the bare position an earlier version
  // kept, and otherwise the centre of the screen the window is on; KeepOnScreen runs after any of
  // them.
  if (geometry.isEmpty() || !restoreGeometry(geometry)) {
    // The position an earlier version kept, where there is one.
    const QVariant last = m_settings->value(QStringLiteral("window/position"));
    if (last.isValid()) {
      move(last.toPoint());
    } else if (const QScreen* screen = this->screen()) {
      const QRect frame = frameGeometry();
      // move() places the frame's top-left corner, so half the frame is taken off the centre: with
      // an available area centred at (960, 520) and a frame 751 by 700, the window moves to (585,
      // 170).
      move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
  }
  KeepOnScreen(this);
}

// Only the frame position and frame text boxes follow the palette; the time stamp and file name
// boxes keep their fixed colours.
void MainWindow::ShowPlainBoxes() {
  // The design's button face under a light palette; under a dark one the
  // window's own colours, where that face stood out as a white bar.
  const QPalette palette = QApplication::palette();
  const bool dark = IsDarkPalette(palette);
  const QColor face = dark ? palette.color(QPalette::Window) : ColorFromBgr(kButtonFace);
  SetFixedColors(m_frame_position, face, dark ? palette.color(QPalette::WindowText) : QColor(Qt::black));
  SetFixedColors(m_frame_text, face, dark ? palette.color(QPalette::WindowText) : QColor(0, 0, 64));
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The null check covers a palette change that arrives before BuildControls has made the boxes.
  if (event->type() == QEvent::ApplicationPaletteChange && m_frame_text != nullptr) ShowPlainBoxes();
}

// The table is made on first use only; after that it is kept up to date by FinishLoad, OnLogGrew
// and OnFrameSelected, which skip it while it is null, so only creation needs the explicit Reload
// and ShowFrame.
void MainWindow::ShowFrameTable() {
  if (m_frame_table == nullptr) {
    m_frame_table = new FrameTableWindow(this, m_state, m_services.clock ? m_services.clock : [] { return std::time(nullptr); });
    connect(m_frame_table, &FrameTableWindow::FrameChosen, m_navigation, &FrameNavigation::Show);
    m_frame_table->Reload();
    m_frame_table->ShowFrame(m_navigation->Shown());
  }
  m_frame_table->show();
  m_frame_table->raise();
  m_frame_table->activateWindow();
}

// Only what the menus and the correction box say; the sinks, the complete-lines flag and the rules
// for the window's own lines are added by LoadSession.
LoadSettings MainWindow::CurrentSettings() const {
  LoadSettings settings;
  settings.prefix_mode = m_prefix_mode->isChecked();
  settings.write_report = m_write_report->isChecked();
  settings.correction_text = m_channels->CorrectionText().toStdString();
  return settings;
}

// A cancelled dialog gives an empty list, which OpenChosenPaths handles like any other choice.
void MainWindow::OpenCommand() {
  if (IsLoading()) return;
  const QStringList paths = m_services.file_dialog.OpenFiles(
      this, QStringLiteral("Open Text File"), m_folders->Folder(DialogFolders::Kind::kOpen, QString()),
      QStringLiteral("Text Files (*.txt);;All Files (*)"), QStringLiteral("Text Files (*.txt)"));
  OpenChosenPaths(paths);
}

void MainWindow::OpenChosenPath(const QString& path) {
  // An empty path becomes an empty list, not a list holding one empty string.
  OpenChosenPaths(path.isEmpty() ? QStringList() : QStringList{path});
}

void MainWindow::OpenChosenPaths(const QStringList& paths) {
  if (IsLoading()) return;
  // Checked before anything is reset, so a refusal leaves the channels, the value boxes and the
  // file name as they were.
  if (!MayOpenAsLogs(paths, m_prefix_mode->isChecked(), m_services.messages, this, QString::fromLatin1(kTitle))) return;
  const QString path = paths.isEmpty() ? QString() : paths.front();
  InitChannels(m_state.Channels);
  m_channels->ShowNames(m_state.Channels);
  m_frame_view.values[0]->clear();
  m_frame_view.values[1]->clear();
  // The same full path however the log was chosen (dialog, command line, drop).
  m_file_name->setText(path.isEmpty() ? path : QFileInfo(path).absoluteFilePath());
  m_file_name->setCursorPosition(0);
  // With nothing chosen the view stays reset and nothing is loaded; the commands are brought up to
  // date for the logs still loaded.
  if (paths.isEmpty()) {
    UpdateCommands();
    return;
  }
  // Another log is not the one followed.
  if (m_session->Paths() != paths) m_follow_action->setChecked(false);
  // Only a load that replaced the frames goes into Recent Logs and moves the Open folder; a failed
  // one leaves both alone.
  if (m_session->Load(paths, false)) {
    m_recent->Add(paths);
    // The next Open starts beside this log, however it was chosen (the
    // dialog, the command line, a drop, Recent Logs).
    m_folders->Remember(DialogFolders::Kind::kOpen, path);
  }
}

void MainWindow::Reload() { m_session->Reload(); }

void MainWindow::OnLoadStarting() {
  m_navigation->LoadStarting();
  UpdateCommands();
}

// The navigation is told first, then the view is built from the new pass or the old pass is shown
// again, and only then are the commands and the Follow action brought in line with the session.
void MainWindow::OnLoadFinished(const LoadReport& report, bool keep_view) {
  m_navigation->LoadFinished(report.frames_replaced);
  if (report.frames_replaced) {
    FinishLoad(keep_view);
  } else {
    ShowUnchangedPass();
  }
  // The decoded correction is shown beside the box only while some log is loaded.
  m_channels->SetDecodedCorrection(m_session->Paths().isEmpty() ? std::nullopt : std::optional(m_state.Correction));
  UpdateCommands();
  // Following ends with a load that failed or that brought several logs.
  if (m_follow_action->isChecked() && !IsFollowing()) m_follow_action->setChecked(false);
  // A station log that has no frame yet is what receiving starts with.
  const bool quiet = IsReceiving() && report.single && report.single->problems.All().size() == 1 && report.single->Empty();
  if (!report.text.isEmpty() && !quiet) {
    if (report.warning) {
      m_services.messages.Warning(this, QString::fromLatin1(kTitle), report.text);
    } else {
      m_services.messages.Information(this, QString::fromLatin1(kTitle), report.text);
    }
  }
}

void MainWindow::ShowUnchangedPass() {
  const QStringList paths = m_session->ShownNames();
  m_file_name->setText(paths.isEmpty() ? QString() : paths.front());
  m_file_name->setCursorPosition(0);
  // When the navigation cannot show the earlier frame again (there is none), the value boxes are
  // emptied instead.
  if (!m_navigation->ShowAgain()) {
    m_frame_view.values[0]->clear();
    m_frame_view.values[1]->clear();
  }
}

bool MainWindow::IsFollowing() const { return m_session->IsFollowing(); }
bool MainWindow::IsLoading() const { return m_session->IsLoading(); }

// Reached through the Follow action's toggled signal. When the session cannot follow, the action
// is unchecked with its signals blocked, so this method is not entered again for the uncheck.
void MainWindow::SetFollowing(bool on) {
  if (!on) {
    m_session->SetFollowing(false);
    statusBar()->hide();
    return;
  }
  if (IsFollowing()) return;
  if (!m_session->SetFollowing(true)) {
    const QSignalBlocker quiet(m_follow_action);
    m_follow_action->setChecked(false);
    return;
  }
  m_status->Reset();
  ShowFollowStatus();
}

// The chart's range is kept, and the chosen channels, their boxes and the caption stay; only the
// views that list frames learn of the new ones, and the navigation of the new last frame.
void MainWindow::OnLogGrew(std::uint64_t /*first*/, std::uint64_t last) {
  // Only the chart changes: the chosen channels, their boxes and the caption stay.
  ChartChosenChannels(true);
  m_limits_view->Grew();
  if (m_frame_table != nullptr) m_frame_table->Grew();
  m_navigation->Grew(last);
  UpdateCommands();
  ShowFollowStatus();
}

// Live reception speaks first, then an archive's range that is followed, then a followed log; when
// none applies the status line is left as it is.
void MainWindow::ShowFollowStatus(const QString& note) {
  if (IsReceiving()) {
    m_status->setText(m_live->StatusText());
    statusBar()->show();
    return;
  }
  if (m_archive->View().IsFollowing()) {
    m_status->setText(m_archive->View().StatusText());
    statusBar()->show();
    return;
  }
  if (!IsFollowing()) return;
  m_status->Show(m_state.Frames.size(), note);
  statusBar()->show();
}

bool MainWindow::IsReceiving() const { return m_live->IsReceiving(); }

// Any running reception ends first, and the Follow action is unchecked so that the station log,
// not a file chosen before, is what gets followed.
bool MainWindow::StartReceiving(const LiveChoice& choice) {
  StopReceiving();
  m_follow_action->setChecked(false);
  const std::string place = QFile::encodeName(choice.log).toStdString();
  std::optional<LiveArchiveFeed::Setup> archive;
  if (!choice.archive.isEmpty()) {
    archive.emplace();
    archive->target = TargetBytes(choice.archive);
    archive->station = choice.station.toStdString();
    // A source that carries every station is recorded as received from the network; any other,
    // including none, as received by modem.
    archive->origin = choice.settings.source != nullptr && choice.settings.source->CarriesEveryStation()
                          ? ReceptionOrigin::kNetwork
                          : ReceptionOrigin::kModem;
    // Only the leading number of the correction box is kept with the archive's frames.
    archive->correction = LeadingNumber(CurrentSettings().correction_text);
    archive->log_place = place;
    archive->daily = choice.daily;
  }
  std::optional<LiveReception::Forwarding> forward;
  if (choice.forward) {
    // The outbox is the station's own archive file: the one chosen, or the default one.
    const std::string chosen = TargetBytes(choice.archive);
    forward.emplace();
    forward->settings = *choice.forward;
    // Forwarded frames wait in the station's local archive: the chosen one, unless it is empty or
    // a server's, in which case the default archive path.
    forward->outbox = !chosen.empty() && !IsServerArchive(chosen) ? chosen : DefaultArchivePath();
  }
  QString why;
  if (!m_live->Start(choice.settings, choice.daily ? StationLog::Daily(place) : StationLog::Fixed(place), why,
                     std::move(archive), std::move(forward))) {
    // The receive action was unchecked when the dialog opened, so after a failed start it stays
    // unchecked.
    m_services.messages.Warning(this, QString::fromLatin1(kTitle),
                                why + QStringLiteral("\n\nThe station log cannot be added to."));
    return false;
  }
  const QSignalBlocker quiet(m_receive_action);
  m_receive_action->setChecked(true);
  return true;
}

// The summary is read before Stop, then shown as a passing note once the follow status is cleared.
void MainWindow::StopReceiving() {
  if (!IsReceiving()) return;
  const QString summary = m_live->Summary();
  m_live->Stop();
  const QSignalBlocker quiet(m_receive_action);
  m_receive_action->setChecked(false);
  UpdateCommands();
  // What the session did stays in the status line a while.
  m_status->clear();
  ShowPassingNote(summary);
}

void MainWindow::ShowPassingNote(const QString& note) {
  statusBar()->show();
  // When the note's time runs out, the messageChanged handler set up in BuildControls hides the
  // line again unless a log is followed.
  statusBar()->showMessage(note, kPassingNoteMs);
}

// Empty while the status line is hidden, even if the follow status still holds text.
QString MainWindow::StatusText() const { return statusBar()->isHidden() ? QString() : m_status->text(); }

// With several logs loaded, the box names the log the frame came from, found through the frame's
// log index; an index past the known names shows an empty box. The tooltip lists every log, one
// per line.
void MainWindow::ShowLogName(std::size_t frame) {
  if (m_state.LogFileNames.size() <= 1) return;
  QStringList all;
  for (const std::string& name : m_state.LogFileNames) all << QFile::decodeName(QByteArray::fromStdString(name));
  const std::uint16_t log = m_state.Frames.LogIndex(frame);
  m_file_name->setText(log < all.size() ? all[log] : QString());
  m_file_name->setCursorPosition(0);
  m_file_name->setToolTip(all.join(QStringLiteral("\n")));
}

// During a load the close is refused: the load is cancelled, and the session asks for the close
// again once it has stopped. Otherwise reception and following end first, and the geometry is
// saved while the old position key is removed, so the next start restores from the geometry alone.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (IsLoading()) {
    m_session->CancelAndClose();
    event->ignore();
    return;
  }
  StopReceiving();
  m_session->SetFollowing(false);
  m_settings->setValue(QStringLiteral("window/geometry"), saveGeometry());
  m_settings->remove(QStringLiteral("window/position"));
  // The chart windows go with this one, and come back at the next start.
  m_chart_windows->RememberAndClose();
  QMainWindow::closeEvent(event);
}

// NewLoad comes first so that the channel choice is checked against the new pass. For example, a
// reload with channels 2 and 5 charted keeps both; a new log, or a reload where no channel
// remains, charts channel 0 alone.
void MainWindow::FinishLoad(bool keep_view) {
  m_chart_selection.NewLoad();
  // A reload keeps the chosen channels; a new log charts channel 0.
  if (!keep_view || m_chart_selection.Channels().empty()) m_chart_selection.Select(0);
  m_channels->CheckButton(m_chart_selection.Channels().front());
  ShowChosenChannels(keep_view);
  m_limits_view->Reload();
  if (m_frame_table != nullptr) m_frame_table->Reload();
  // When the navigation has no frame to show, the boxes are emptied and the alarms view is set to
  // frame 0.
  if (!m_navigation->ShowAfterLoad(keep_view, IsFollowing())) {
    ClearFrameView(m_frame_view);
    m_limits_view->ShowFrame(0);
  }
}

void MainWindow::ExportCsv() {
  if (!IsLoading()) m_csv->Run();
}

void MainWindow::ExportChartData(ChannelChart* chart) {
  // Asked and said in the window the chart is in.
  if (!IsLoading()) m_csv->RunChartData(ChartDataSelection(chart != nullptr ? *chart : *m_chart), chart != nullptr ? chart->window() : this);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first URL is checked here; dropEvent then takes every local file among them.
  if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  // Not accepting leaves the drop refused for the source when nothing local was dropped or a load
  // is running.
  if (paths.isEmpty() || IsLoading()) return;
  event->acceptProposedAction();
  // Opened once the drop has finished, so the file manager is not kept waiting.
  QTimer::singleShot(0, this, [this, paths] { OpenChosenPaths(paths); });
}

// Every view that marks a frame is told in turn: the value boxes, the alarms view, the frame
// table, the file name box, the main chart and every chart window.
void MainWindow::OnFrameSelected(std::size_t frame) {
  ShowFrame(m_frame_view, m_state.Frames[frame]);
  m_limits_view->ShowFrame(frame);
  if (m_frame_table != nullptr) m_frame_table->ShowFrame(frame);
  ShowLogName(frame);
  m_chart_view->Mark(frame);
  m_chart_windows->ShowFrame(frame);
  RepaintNow();
}

// Choosing one channel replaces the whole selection; the chart keeps its range.
void MainWindow::OnChannelSelected(int channel) {
  m_chart_selection.Select(channel);
  ShowChosenChannels(true);
}

// A refusal is shown and nothing changes; otherwise the channel buttons check the first of the
// charted channels.
void MainWindow::ToggleChannel(int channel) {
  if (const std::optional<QString> refusal = m_chart_selection.Toggle(m_state.Channels, channel)) {
    m_services.messages.Information(this, QString::fromLatin1(kTitle), *refusal);
    return;
  }
  m_channels->CheckButton(m_chart_selection.Channels().front());
  ShowChosenChannels(true);
}

void MainWindow::ShowChosenChannels(bool keep_range) {
  m_channels->Highlight(m_chart_selection.Channels());
  SetElidedTitle(m_chart_group, ChartCaption(m_state.Channels, m_chart_selection.Channels()));
  ChartChosenChannels(keep_range);
  UpdateAxisActions();
}

void MainWindow::ChartChosenChannels(bool keep_range) {
  m_chart_view->Refresh(keep_range);
}

// The axis is saved at once, so it comes back at the next start. The chart is redrawn only when
// channels are chosen, and the actions always are.
void MainWindow::SetChartAxis(ChartAxis axis) {
  m_chart_selection.SetAxis(axis);
  m_settings->setValue(QStringLiteral("chart/axis"), static_cast<int>(axis));
  if (!m_chart_selection.Channels().empty()) ShowChosenChannels(true);
  UpdateAxisActions();
}

void MainWindow::UpdateAxisActions() {
  const bool on_board = m_chart_selection.OnBoardTimePossible();
  // Indexed by the enum, which relies on the actions being made in the enum's order.
  QAction* on_board_action = m_axis_actions[static_cast<int>(ChartAxis::kOnBoardTime)];
  on_board_action->setEnabled(on_board);
  on_board_action->setToolTip(on_board ? QStringLiteral("The sensor frames' own time stamps")
                                       : QStringLiteral("Only sensor frames carry an on-board time; an analog channel is charted"));
  // The action checked is that of the axis the selection reports as shown, rather than the one
  // just asked for.
  m_axis_actions[static_cast<int>(m_chart_selection.ShownAxis())]->setChecked(true);
}

ChartWindow* MainWindow::NewChartWindow() { return m_chart_windows->New(m_chart_selection.Channels()); }

void MainWindow::ShowInfo() {
  // The counts are those of a finished load.
  if (IsLoading()) return;
  // Only one Info dialog at a time: a second ask brings the open one forward.
  if (m_info) {
    m_info->raise();
    m_info->activateWindow();
    return;
  }
  m_info = new InfoDialog(m_state, m_services.shell, m_services.messages);
  m_info->setAttribute(Qt::WA_DeleteOnClose);
  // The correction note needs a load to compare the box with; the violations note needs at least
  // one limit set.
  if (!m_session->Paths().isEmpty()) m_info->NoteBoxCorrection(m_channels->CorrectionText(), m_state.Correction);
  if (AnyLimits(m_limits->Current())) m_info->NoteLimitViolations(m_limits_view->Onsets());
  m_info->show();
}

void MainWindow::Exit() {
  // This window first: it keeps the chart windows for the next start
  // before they close.
  close();
  QApplication::closeAllWindows();
  QCoreApplication::quit();
}

}  // namespace nevo

// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window, offscreen, on a generated log of 1,000,000 lines
// (prefixes, 70 % sensor and 30 % analog frames):
//   BareDecode        decoding alone, report off: the yardstick for opening
//   OpenLog/report:0|1  open command to first display (frame 1 shown, channel 0 charted)
//   SwitchFrame       choosing another frame in the list
//   SwitchChannel     choosing another channel, with the chart painted (grab)
//   AddChannel        Ctrl+click adding a second channel, painted
//   ZoomStep          one wheel step of zoom, painted
//   HoverMove/series:1|3, MarkerMove, RubberBandMove
//                     in a chart window of 1200x700: the cursor and its
//                     readout of each series moving to other samples (of
//                     one channel, or of three), the frame marker moving to
//                     another frame, a Shift+drag's rectangle growing, each
//                     painted
//   ViewStatistics/index:1|0
//                     the legend's statistics of a million-point series over
//                     the whole log, as each redraw works them out, against
//                     a plain scan of the same points
//   ChartWindowResize a chart window resized between 1200x700 and 900x420,
//                     painted by the event loop and grabbed
//   ChartWindowPicture the picture of a 1200x700 chart window's chart;
//                     NEVO_BENCH_PICTURES=folder first saves the pictures
//                     of a few sizes, channels and views there, to compare
//                     how the chart looks across changes
//   OpenFrameList     opening the frame list's popup
//   OpenArchive       File, Open Archive on the same frames kept in an
//                     archive (everything, one station): to first display,
//                     against OpenLog/report:0 (made once, beside the log)
//   ReadArchiveLines  of that, the archive's range written as log lines alone
// The counter bytes_per_frame is the whole program's resident memory after
// the load divided by the frames.
// Run: QT_QPA_PLATFORM=offscreen build/bin/window_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <sys/mman.h>

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QTableView>
#include <QScrollBar>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QRadioButton>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "examples/log_generator.h"
#include "bench/bench_support.h"
#include "telemetry/archive/archive_lines.h"
#include "telemetry/archive/archive_sink.h"
#include "telemetry/archive/sqlite_archive.h"
#include "telemetry/limits/channel_limits.h"
#include "chart/series_index.h"
#include "chart/view_statistics.h"
#include "ui/archive_dialogs.h"
#include "ui/channel_chart.h"
#include "ui/chart_window.h"
#include "ui/image_actions.h"
#include "ui/frame_table_model.h"
#include "ui/frame_table_window.h"
#include "ui/main_window.h"
#include "ui/window_toolkit.h"

namespace {

constexpr std::uint64_t kLines = 1000000;

using nevo::bench::ResidentBytes;

const std::string& LogPath() {
  static const std::string path = nevo::bench::GeneratedLog("million", kLines);
  return path;
}

// The million frames as an archive of one station, added through an
// archive sink as a station adds a log; made once and kept beside the log.
const std::string& ArchivePath() {
  static const std::string path = [] {
    const std::string archive = std::filesystem::path(LogPath()).replace_extension(".sqlite").string();
    if (std::filesystem::exists(archive)) return archive;
    const std::string part = archive + ".part";
    std::filesystem::remove(part);
    {
      nevo::ChannelTable channels;
      nevo::InitChannels(channels);
      nevo::Problem problem;
      const std::unique_ptr<nevo::SqliteArchive> made = nevo::SqliteArchive::Open(part, channels, problem);
      if (!made) {
        std::fprintf(stderr, "%s\n", problem.text.c_str());
        std::exit(1);
      }
      nevo::ArchiveSink sink(*made, "DK0AA");
      nevo::Pass pass;
      nevo::InitChannels(pass.Channels);
      nevo::LoadSettings settings;
      settings.write_report = false;
      settings.sinks = {&sink};
      (void)nevo::LoadTelemetryFile(pass, LogPath(), settings);
      if (!sink.Flush()) std::exit(1);
    }
    std::filesystem::rename(part, archive);
    return archive;
  }();
  return path;
}

// File, Open Archive's choice: everything of the million frames.
class EverythingOfTheArchive : public nevo::ArchiveDialogs {
 public:
  std::optional<nevo::ArchiveChoice> ChooseRange(QWidget*, const nevo::ArchiveChoice&, const nevo::StationLister&) override {
    nevo::ArchiveChoice choice;
    choice.target = QString::fromStdString(ArchivePath());
    choice.span = nevo::ArchiveSpan::kEverything;
    return choice;
  }
  std::optional<nevo::ArchiveImportChoice> ChooseImport(QWidget*, const QStringList&,
                                                        const nevo::ArchiveImportChoice&) override {
    return std::nullopt;
  }
};

class NoDialog : public nevo::FileDialog {
 public:
  QStringList OpenFiles(QWidget*, const QString&, const QString&, const QString&, const QString&) override { return {}; }
  QString SaveFile(QWidget*, const QString&, const QString&, const QString&, bool) override { return {}; }
  QString SaveImage(QWidget*, const QString&, const QString&, const QString&, QSize&) override { return {}; }
};
class NoMessages : public nevo::MessageBox {
 public:
  void Warning(QWidget*, const QString&, const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
  void Information(QWidget*, const QString&, const QString&) override {}
  bool Question(QWidget*, const QString&, const QString&) override { return true; }
  QString AskText(QWidget*, const QString&, const QString&, const TextCheck&) override { return {}; }
};
class NoShell : public nevo::DesktopShell {
 public:
  bool Open(const QUrl&) override { return true; }
};

struct Program {
  nevo::Pass state;
  NoDialog dialog;
  NoMessages messages;
  NoShell shell;
  EverythingOfTheArchive archive_dialogs;
  nevo::MainWindow window{state, {dialog, messages, shell, nullptr, {}, &archive_dialogs}};
  Program() {
    window.show();
    QApplication::processEvents();
  }
};

void BareDecode(benchmark::State& state) {
  nevo::LoadSettings settings;
  settings.write_report = false;
  for (auto _ : state) {
    auto module = std::make_unique<nevo::Pass>();
    nevo::InitChannels(module->Channels);
    benchmark::DoNotOptimize(nevo::LoadTelemetryFile(*module, LogPath(), settings));
  }
}

void OpenLog(benchmark::State& state) {
  const bool report = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto program = std::make_unique<Program>();
    if (!report) program->window.findChild<QAction*>(QStringLiteral("WriteTLMFile"))->trigger();
    const double before = ResidentBytes();
    state.ResumeTiming();

    program->window.OpenChosenPath(QString::fromStdString(LogPath()));

    state.PauseTiming();
    state.counters["bytes_per_frame"] = ResidentBytes() / double(kLines);
    state.counters["load_bytes_per_frame"] = (ResidentBytes() - before) / double(kLines);
    program.reset();
    state.ResumeTiming();
  }
}

void OpenArchive(benchmark::State& state) {
  (void)ArchivePath();
  for (auto _ : state) {
    state.PauseTiming();
    auto program = std::make_unique<Program>();
    state.ResumeTiming();

    program->window.findChild<QAction*>(QStringLiteral("OpenArchive"))->trigger();

    state.PauseTiming();
    state.counters["frames"] = static_cast<double>(program->state.Frames.size());
    program.reset();
    state.ResumeTiming();
  }
}

void ReadArchiveLines(benchmark::State& state) {
  nevo::ChannelTable channels;
  nevo::InitChannels(channels);
  nevo::Problem problem;
  const std::unique_ptr<nevo::SqliteArchive> archive = nevo::SqliteArchive::Open(ArchivePath(), channels, problem);
  for (auto _ : state) {
    const int fd = ::memfd_create("bench-lines", MFD_CLOEXEC);
    nevo::ArchiveLines lines;
    // As the window reads it: no counts of receptions.
    nevo::ArchiveRange range;
    range.counts = false;
    if (nevo::WriteArchiveLines(*archive, range, fd, lines, true)) state.SkipWithError("not read");
    state.counters["frames"] = static_cast<double>(lines.ids.size());
    ::close(fd);
  }
}

Program& Loaded() {
  static Program* program = [] {
    auto* p = new Program;
    p->window.OpenChosenPath(QString::fromStdString(LogPath()));
    return p;
  }();
  return *program;
}

void SwitchFrame(benchmark::State& state) {
  QComboBox* list = Loaded().window.findChild<QComboBox*>(QStringLiteral("Combo1"));
  int index = 0;
  for (auto _ : state) {
    index = (index + 7919) % static_cast<int>(kLines);
    list->setCurrentIndex(index);
  }
}

nevo::ChannelChart* Chart(Program& program) { return program.window.findChild<nevo::ChannelChart*>(QStringLiteral("MSChart1")); }

void SwitchChannel(benchmark::State& state) {
  Program& program = Loaded();
  int channel = 0;
  for (auto _ : state) {
    channel = (channel + 7) % 20;
    program.window.findChild<QRadioButton*>(QStringLiteral("Option1_") + QString::number(channel))->click();
    benchmark::DoNotOptimize(Chart(program)->grab());
  }
}

void AddChannel(benchmark::State& state) {
  Program& program = Loaded();
  for (auto _ : state) {
    state.PauseTiming();
    program.window.findChild<QRadioButton*>(QStringLiteral("Option1_6"))->click();
    state.ResumeTiming();
    program.window.ToggleChannel(13);
    benchmark::DoNotOptimize(Chart(program)->grab());
  }
}

// Steps in and out by zoom(chart, factor) from the whole log, which it
// shows again every other step.
void ZoomSteps(benchmark::State& state, void (*zoom)(nevo::ChannelChart&, double)) {
  Program& program = Loaded();
  program.window.findChild<QRadioButton*>(QStringLiteral("Option1_0"))->click();
  nevo::ChannelChart* chart = Chart(program);
  chart->ShowWholeLog();
  int step = 0;
  for (auto _ : state) {
    zoom(*chart, step++ % 2 == 0 ? 0.8 : 1.25);
    benchmark::DoNotOptimize(chart->grab());
  }
}

// Around the middle of the log.
void ZoomStep(benchmark::State& state) {
  ZoomSteps(state, [](nevo::ChannelChart& chart, double factor) { chart.ZoomAt(500000, factor); });
}

// A rectangle over the middle half of the plot, from the whole log.
void RectangleZoom(benchmark::State& state) {
  Program& program = Loaded();
  program.window.findChild<QRadioButton*>(QStringLiteral("Option1_0"))->click();
  nevo::ChannelChart* chart = Chart(program);
  const QRect middle(chart->width() / 4, chart->height() / 4, chart->width() / 2, chart->height() / 2);
  for (auto _ : state) {
    state.PauseTiming();
    chart->ShowWholeLog();
    state.ResumeTiming();
    chart->ZoomToRect(middle);
    benchmark::DoNotOptimize(chart->grab());
  }
}

void ValueZoomStep(benchmark::State& state) {
  ZoomSteps(state, [](nevo::ChannelChart& chart, double factor) { chart.ZoomValuesAt(0.5, factor); });
}

// The x axis changes with a zoomed view, which keeps its frames.
void AxisChangeKeepingZoom(benchmark::State& state) {
  Program& program = Loaded();
  program.window.findChild<QRadioButton*>(QStringLiteral("Option1_0"))->click();
  nevo::ChannelChart* chart = Chart(program);
  chart->ShowWholeLog();
  chart->ZoomAt(500000, 0.01);
  int axis = 0;
  for (auto _ : state) {
    axis = 1 - axis;
    program.window.SetChartAxis(static_cast<nevo::ChartAxis>(axis));
    benchmark::DoNotOptimize(chart->grab());
  }
  program.window.SetChartAxis(nevo::ChartAxis::kFrameNumber);
}

// The chart's clean picture, as Copy Image takes it.
void ChartPicture(benchmark::State& state) {
  Program& program = Loaded();
  program.window.findChild<QRadioButton*>(QStringLiteral("Option1_0"))->click();
  Chart(program)->ShowWholeLog();
  for (auto _ : state) benchmark::DoNotOptimize(program.window.Images().ChartImage());
}

// The chart of a million frames as SVG, and how large the file is.
void ChartSvg(benchmark::State& state) {
  Program& program = Loaded();
  program.window.findChild<QRadioButton*>(QStringLiteral("Option1_0"))->click();
  Chart(program)->ShowWholeLog();
  QByteArray bytes;
  for (auto _ : state) {
    bytes.clear();
    if (!program.window.Images().ChartFile(QStringLiteral("chart.svg"), bytes)) state.SkipWithError("no SVG");
  }
  state.counters["svg_bytes"] = static_cast<double>(bytes.size());
  // To look at it: NEVO_BENCH_SVG=file names where the last one goes.
  if (const QString keep = qEnvironmentVariable("NEVO_BENCH_SVG"); !keep.isEmpty()) {
    QFile file(keep);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  }
}

// View, New Chart Window on the million frames, shown and drawn.
void NewChartWindow(benchmark::State& state) {
  Program& program = Loaded();
  program.window.findChild<QRadioButton*>(QStringLiteral("Option1_0"))->click();
  for (auto _ : state) {
    nevo::ChartWindow* window = program.window.NewChartWindow();
    QApplication::processEvents();
    benchmark::DoNotOptimize(window->grab());
    state.PauseTiming();
    delete window;
    state.ResumeTiming();
  }
}

// A chart window resized between two sizes, drawn each time.
void ChartWindowResize(benchmark::State& state) {
  Program& program = Loaded();
  nevo::ChartWindow* window = program.window.NewChartWindow();
  QApplication::processEvents();
  int step = 0;
  for (auto _ : state) {
    window->resize(step++ % 2 == 0 ? QSize(1200, 700) : QSize(900, 420));
    QApplication::processEvents();
    benchmark::DoNotOptimize(window->Chart()->grab());
  }
  delete window;
}

// A chart window of 1200x700 on channel 0 of the million frames, shown.
nevo::ChartWindow* LargeChartWindow(Program& program) {
  program.window.findChild<QRadioButton*>(QStringLiteral("Option1_0"))->click();
  nevo::ChartWindow* window = program.window.NewChartWindow();
  window->resize(1200, 700);
  window->show();
  QApplication::processEvents();
  return window;
}

// The chart's plot, as fractions of the view's width and height.
QPoint InPlot(nevo::ChannelChart& chart, double x, double y) {
  QWidget* viewport = chart.View().viewport();
  return QPoint(static_cast<int>(viewport->width() * x), static_cast<int>(viewport->height() * y));
}

void Paint(nevo::ChannelChart& chart) { chart.View().viewport()->repaint(); }

void HoverMove(benchmark::State& state) {
  nevo::ChartWindow* window = LargeChartWindow(Loaded());
  // Three series: two sensor channels and an analog one, on two axes.
  if (state.range(0) == 3) {
    window->SetChannelChecked(1, true);
    window->SetChannelChecked(13, true);
    QApplication::processEvents();
  }
  nevo::ChannelChart& chart = *window->Chart();
  int step = 0;
  for (auto _ : state) {
    chart.HoverAt(InPlot(chart, step++ % 2 == 0 ? 0.35 : 0.65, 0.5));
    Paint(chart);
  }
  state.counters["readout_lines"] = chart.ReadoutText().isEmpty() ? 0 : chart.ReadoutText().count(QLatin1Char('\n')) + 1;
  delete window;
}

void ViewStatistics(benchmark::State& state) {
  Program& program = Loaded();
  program.window.findChild<QRadioButton*>(QStringLiteral("Option1_0"))->click();
  nevo::ChannelChart* chart = Chart(program);
  chart->ShowWholeLog();
  const nevo::ChartPoints& points = chart->Series().front().points;
  const nevo::SeriesIndex index(points);
  const auto [first, last] = chart->DrawnRange();
  nevo::ViewStatistics statistics;
  for (auto _ : state) {
    if (state.range(0) != 0) {
      statistics = nevo::StatisticsInView(points, index, first, last);
    } else {
      statistics = nevo::ViewStatistics();
      for (const nevo::ChartPoint& point : points) {
        if (point.x >= first && point.x <= last && nevo::ViewStatistics::Counts(point)) statistics.Add(point.value);
      }
    }
    benchmark::DoNotOptimize(statistics);
  }
  state.counters["points"] = static_cast<double>(statistics.Count());
}

void MarkerMove(benchmark::State& state) {
  nevo::ChartWindow* window = LargeChartWindow(Loaded());
  nevo::ChannelChart& chart = *window->Chart();
  std::size_t frame = 1;
  for (auto _ : state) {
    frame = (frame + 7919) % kLines + 1;
    window->ShowFrame(frame);
    Paint(chart);
  }
  delete window;
}

void RubberBandMove(benchmark::State& state) {
  nevo::ChartWindow* window = LargeChartWindow(Loaded());
  nevo::ChannelChart& chart = *window->Chart();
  QWidget* viewport = chart.View().viewport();
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::ShiftModifier);
    QApplication::sendEvent(viewport, &event);
  };
  send(QEvent::MouseButtonPress, InPlot(chart, 0.3, 0.3), Qt::LeftButton);
  int step = 0;
  for (auto _ : state) {
    send(QEvent::MouseMove, InPlot(chart, step++ % 2 == 0 ? 0.6 : 0.7, 0.6), Qt::LeftButton);
    Paint(chart);
  }
  // Let go outside the plot's few pixels: no zoom.
  send(QEvent::MouseButtonRelease, InPlot(chart, 0.3, 0.3), Qt::NoButton);
  delete window;
}

// Each picture of a chart window's chart in a few sizes, channels and views
// as folder/<size>-<channels>-<view>.png.
void SavePictures(Program& program, const QString& folder) {
  QDir().mkpath(folder);
  nevo::ChartWindow* window = LargeChartWindow(program);
  nevo::ChannelChart& chart = *window->Chart();
  const std::vector<std::vector<int>> channel_sets = {{0}, {6}, {13}, {6, 13}, {6, 7, 8}};
  const std::vector<QSize> sizes = {QSize(1200, 700), QSize(900, 420), QSize(640, 360)};
  nevo::Limits limits{};
  limits[6] = nevo::ChannelLimits{-20.0, -10.0, 40.0, 50.0};
  limits[13] = nevo::ChannelLimits{std::nullopt, 4.9, 5.1, std::nullopt};
  for (const QSize& size : sizes) {
    window->resize(size);
    for (const std::vector<int>& channels : channel_sets) {
      for (int c = 0; c < 20; ++c) {
        window->SetChannelChecked(c, std::find(channels.begin(), channels.end(), c) != channels.end());
      }
      QString name = QString::number(size.width()) + QStringLiteral("x") + QString::number(size.height());
      for (const int c : channels) name += QStringLiteral("-") + QString::number(c);
      const auto save = [&](const char* view) {
        QApplication::processEvents();
        chart.Image().save(folder + QStringLiteral("/") + name + QStringLiteral("-") + QString::fromLatin1(view) +
                           QStringLiteral(".png"));
      };
      chart.SetLimits({});
      chart.ShowWholeLog();
      window->ShowFrame(0);
      save("whole");
      window->ShowFrame(400000);
      save("marker");
      chart.SetLimits(limits);
      save("limits");
      chart.ZoomAt(500000, 0.02);
      save("zoom");
      chart.ZoomAt(500000, 0.005);
      save("close");
      chart.ZoomValuesAt(0.5, 0.5);
      save("values");
      chart.SetLimits({});
      chart.ShowWholeLog();
    }
  }
  delete window;
}

void ChartWindowPicture(benchmark::State& state) {
  Program& program = Loaded();
  if (const QString folder = qEnvironmentVariable("NEVO_BENCH_PICTURES"); !folder.isEmpty()) {
    SavePictures(program, folder);
  }
  nevo::ChartWindow* window = LargeChartWindow(program);
  for (auto _ : state) benchmark::DoNotOptimize(window->Chart()->Image());
  delete window;
}

// The chart's redraw with limits on its channel (a yellow and a red limit
// each way, inside the values' range, so that lines and marks are drawn),
// against Arg 0 without: what limits add to a redraw.
void RedrawWithLimits(benchmark::State& state) {
  Program& program = Loaded();
  program.window.findChild<QRadioButton*>(QStringLiteral("Option1_6"))->click();
  nevo::ChannelChart* chart = Chart(program);
  chart->ShowWholeLog();
  nevo::Limits limits;
  if (state.range(0) != 0) {
    const auto [low, high] = chart->ValueRange();
    const double span = high - low;
    limits[6] = nevo::ChannelLimits{low + span * 0.1, low + span * 0.2, high - span * 0.2, high - span * 0.1, 1};
  }
  for (auto _ : state) {
    // New limits redraw the kept picture, with them or without.
    chart->SetLimits(limits);
    Paint(*chart);
  }
  chart->SetLimits({});
}

nevo::FrameTableWindow& FrameTable(Program& program) {
  program.window.findChild<QAction*>(QStringLiteral("ShowFrameTable"))->trigger();
  auto* table = program.window.findChild<nevo::FrameTableWindow*>(QStringLiteral("FrameTable"));
  table->resize(1200, 700);
  QApplication::processEvents();
  return *table;
}

// View, Frame Table on a million frames: a page down, painted.
void FrameTablePage(benchmark::State& state) {
  QTableView* view = FrameTable(Loaded()).Table();
  view->sortByColumn(nevo::FrameTableModel::kFrame, Qt::AscendingOrder);
  QScrollBar* bar = view->verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(bar->value() + bar->pageStep() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
    view->viewport()->repaint();
  }
}

// The same table sorted by a channel, high first, and back by frame.
void FrameTableSort(benchmark::State& state) {
  QTableView* view = FrameTable(Loaded()).Table();
  for (auto _ : state) {
    view->sortByColumn(nevo::FrameTableModel::kFirstChannel + 6, Qt::DescendingOrder);
    state.PauseTiming();
    view->sortByColumn(nevo::FrameTableModel::kFrame, Qt::AscendingOrder);
    state.ResumeTiming();
  }
}

void OpenFrameList(benchmark::State& state) {
  QComboBox* list = Loaded().window.findChild<QComboBox*>(QStringLiteral("Combo1"));
  for (auto _ : state) {
    list->showPopup();
    QApplication::processEvents();
    list->hidePopup();
  }
}

}  // namespace

BENCHMARK(BareDecode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenLog)->Arg(0)->Arg(1)->ArgName("report")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenArchive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadArchiveLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SwitchFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(SwitchChannel)->Unit(benchmark::kMillisecond);
BENCHMARK(AddChannel)->Unit(benchmark::kMillisecond);
BENCHMARK(ZoomStep)->Unit(benchmark::kMillisecond);
BENCHMARK(RectangleZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(ValueZoomStep)->Unit(benchmark::kMillisecond);
BENCHMARK(AxisChangeKeepingZoom)->Unit(benchmark::kMillisecond);
BENCHMARK(ChartPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(ChartSvg)->Unit(benchmark::kMillisecond);
BENCHMARK(NewChartWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(ChartWindowResize)->Unit(benchmark::kMillisecond);
BENCHMARK(HoverMove)->Arg(1)->Arg(3)->ArgName("series")->Unit(benchmark::kMillisecond);
BENCHMARK(ViewStatistics)->Arg(1)->Arg(0)->ArgName("index")->Unit(benchmark::kMicrosecond);
BENCHMARK(MarkerMove)->Unit(benchmark::kMillisecond);
BENCHMARK(RubberBandMove)->Unit(benchmark::kMillisecond);
BENCHMARK(ChartWindowPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenFrameList)->Unit(benchmark::kMillisecond);
BENCHMARK(RedrawWithLimits)->Arg(0)->Arg(1)->ArgName("limits")->Unit(benchmark::kMillisecond);
BENCHMARK(FrameTablePage)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameTableSort)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setFont(nevo::InterfaceFont(8));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

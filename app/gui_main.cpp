// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the window program: nevo-telemetry-decoder [LOG...]
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QPixmap>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "telemetry/channel_table.h"
#include "telemetry/pass.h"
#include "ui/main_window.h"
#include "ui/sun_sensor_picture.h"
#include "telemetry/version.h"
#include "ui/window_toolkit.h"

namespace {

constexpr const char* kDescription =
    "Shows Nevo telemetry logs: every frame's values and sun-sensor picture, any\n"
    "channel charted over the whole log, and a .tlm report written beside each log.\n"
    "LOGs given here are opened at start-up; several show as one sequence of frames.\n"
    "Qt's own options (-style, -platform, -geometry, -reverse, -session) work too.\n"
    "For decoding without a window, see nevo-tlm --help.";

// Whether the arguments or the environment give Qt somewhere to show a window.
bool HasDisplay(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) return true;
  }
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

bool AskedFor(int argc, char** argv, const char* option) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return false;
    if (std::strcmp(argv[i], option) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version need no display.
  if (AskedFor(argc, argv, "--version") || AskedFor(argc, argv, "-v")) {
    std::printf("nevo-telemetry-decoder %s\n", nevo::kVersion);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  const bool help = AskedFor(argc, argv, "--help") || AskedFor(argc, argv, "-h");
  if (!help && !HasDisplay(argc, argv)) {
    std::fputs(
        "nevo-telemetry-decoder: no display to show the window on.\n"
        "Start it inside a desktop session, under a virtual display with\n"
        "  xvfb-run -s \"-screen 0 1280x1024x24 -dpi 96\" nevo-telemetry-decoder [LOG...]\n"
        "or decode without a window with nevo-tlm LOG.\n",
        stderr);
    return 1;
  }
  if (help) qputenv("QT_QPA_PLATFORM", "offscreen");

  // Qt takes its own options (-style, -session, ...) out of the arguments first.
  const bool style_given = !qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE") || AskedFor(argc, argv, "-style");
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("nevo-telemetry-decoder"));
  QApplication::setOrganizationName(QStringLiteral("nevo-telemetry-decoder"));
  QApplication::setApplicationVersion(QString::fromLatin1(nevo::kVersion));
  QApplication::setDesktopFileName(QStringLiteral("nevo-telemetry-decoder"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromLatin1(kDescription));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("LOG"), QStringLiteral("Telemetry logs to open."),
                               QStringLiteral("[LOG...]"));
  if (!parser.parse(QApplication::arguments())) {
    std::fprintf(stderr, "nevo-telemetry-decoder: %s\n%s", qPrintable(parser.errorText()),
                 qPrintable(parser.helpText()));
    return 2;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }

  // The fixed layout was drawn for a plain style; a style the user asked for wins.
  if (!style_given) QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(nevo::InterfaceFont(8));
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(nevo::BrightSatellite())));

  nevo::Pass state;
  nevo::QtFileDialog file_dialog;
  nevo::QtMessageBox messages;
  nevo::QtDesktopShell shell;
  nevo::MainWindow window(state, {file_dialog, messages, shell});
  window.show();
  const QStringList logs = parser.positionalArguments();
  if (!logs.isEmpty()) {
    QTimer::singleShot(0, &window, [&window, logs] { window.OpenChosenPaths(logs); });
  }
  return QApplication::exec();
}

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
    "Qt's own options (-style, -platform, -geometry, -reverse, -session) work too;\n"
    "--help-all lists them. For decoding without a window, see nevo-tlm --help.";

// Qt's own options, which the application object takes out of the
// arguments: known here too, so that the command line can be read, and
// refused, before there is an application object that needs a display.
struct QtOption {
  const char* name;
  bool takes_value;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"geometry", true}, {"qwindowtitle", true}, {"title", true},
    {"qwindowicon", true}, {"icon", true}, {"session", true}, {"display", true},
    {"name", true}, {"style", true}, {"stylesheet", true}, {"qmljsdebugger", true},
    {"reverse", false}, {"nograb", false}, {"dograb", false}, {"sync", false},
    {"widgetcount", false}, {"testability", false},
};

// Whether the arguments or the environment give Qt somewhere to show a window.
bool HasDisplay(const QCommandLineParser& parser) {
  if (parser.isSet(QStringLiteral("platform"))) return true;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

bool Print(const QByteArray& text) {
  std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

void NameApplication() {
  QCoreApplication::setApplicationName(QStringLiteral("nevo-telemetry-decoder"));
  QCoreApplication::setOrganizationName(QStringLiteral("nevo-telemetry-decoder"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(nevo::kVersion));
}

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  QCommandLineParser parser;
  // Qt's options are single-dash words (-style); so ours may be too.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(QString::fromLatin1(kDescription));
  parser.addHelpOption();
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("V"), QStringLiteral("version")},
                                   QStringLiteral("Displays version information."));
  parser.addOption(version);
  for (const QtOption& qt : kQtOptions) {
    QCommandLineOption option(QString::fromLatin1(qt.name), QString(),
                              qt.takes_value ? QStringLiteral("value") : QString());
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  parser.addPositionalArgument(QStringLiteral("LOG"), QStringLiteral("Telemetry logs to open."),
                               QStringLiteral("[LOG...]"));
  if (!parser.parse(arguments)) {
    std::fprintf(stderr, "nevo-telemetry-decoder: %s\nTry 'nevo-telemetry-decoder --help' for more information.\n",
                 qPrintable(parser.errorText()));
    return 2;
  }
  if (parser.isSet(version)) {
    return Print(QByteArray("nevo-telemetry-decoder (") + nevo::kPackageName + ") " + nevo::kVersion + "\n" +
                 nevo::kVersionNotice)
               ? 0
               : 1;
  }
  const bool help = parser.isSet(QStringLiteral("help"));
  const bool help_all = parser.isSet(QStringLiteral("help-all"));
  if (help_all) {
    // Qt's options as the window's application object has them, from one
    // that needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    NameApplication();
    parser.process(app);  // prints the help and exits 0
  }
  if (help) {
    // The help names the program as started.
    const QCoreApplication app(argc, argv);
    NameApplication();
    return Print(parser.helpText().toLocal8Bit()) ? 0 : 1;
  }
  if (!HasDisplay(parser)) {
    std::fputs(
        "nevo-telemetry-decoder: no display to show the window on.\n"
        "Start it inside a desktop session, under a virtual display with\n"
        "  xvfb-run -s \"-screen 0 1280x1024x24 -dpi 96\" nevo-telemetry-decoder [LOG...]\n"
        "or decode without a window with nevo-tlm LOG.\n",
        stderr);
    return 1;
  }

  const bool style_given = !qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE") || parser.isSet(QStringLiteral("style"));
  QApplication app(argc, argv);
  NameApplication();
  QApplication::setDesktopFileName(QStringLiteral("nevo-telemetry-decoder"));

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

// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the window program: nevo-telemetry-decoder [LOG]
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "channel_table.h"
#include "main_window.h"
#include "sun_sensor_picture.h"
#include "version.h"
#include "window_toolkit.h"

namespace {

constexpr const char* kUsage =
    "Usage: nevo-telemetry-decoder [LOG]\n"
    "Shows Nevo telemetry logs: every frame's values and sun-sensor picture, any\n"
    "channel charted over the whole log, and a .tlm report written beside the log.\n"
    "A LOG given here is opened at start-up.\n"
    "\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "For decoding without a window, see nevo-tlm --help.\n";

bool HasDisplay() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const char* log = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("nevo-telemetry-decoder %s\n", nevo::kVersion);
      return 0;
    }
    if (argv[i][0] == '-' && argv[i][1] != '\0' && std::strcmp(argv[i], "--") != 0) {
      std::fprintf(stderr, "nevo-telemetry-decoder: unknown option '%s'\n%s", argv[i], kUsage);
      return 2;
    }
    if (std::strcmp(argv[i], "--") == 0) {
      if (i + 1 < argc) log = argv[i + 1];
      break;
    }
    if (log != nullptr) {
      std::fprintf(stderr, "nevo-telemetry-decoder: one log at a time\n%s", kUsage);
      return 2;
    }
    log = argv[i];
  }
  if (!HasDisplay()) {
    std::fputs(
        "nevo-telemetry-decoder: no display to show the window on.\n"
        "Start it inside a desktop session, under a virtual display with\n"
        "  xvfb-run -s \"-screen 0 1280x1024x24 -dpi 96\" nevo-telemetry-decoder [LOG]\n"
        "or decode without a window with nevo-tlm LOG.\n",
        stderr);
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("nevo-telemetry-decoder"));
  QApplication::setApplicationVersion(QString::fromLatin1(nevo::kVersion));
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setFont(nevo::InterfaceFont(8));
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(nevo::BrightSatellite())));

  nevo::Module1 state;
  nevo::QtFileDialog file_dialog;
  nevo::QtMessageBox messages;
  nevo::QtDesktopShell shell;
  nevo::Form1 window(state, {file_dialog, messages, shell});
  window.show();
  if (log != nullptr) {
    const QString path = QString::fromLocal8Bit(log);
    QTimer::singleShot(0, &window, [&window, path] { window.OpenChosenPath(path); });
  }
  return QApplication::exec();
}

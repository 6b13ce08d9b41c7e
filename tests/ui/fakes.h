// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-ins for the dialogs, message boxes and desktop, and a window to test.
#pragma once

#include <QComboBox>
#include <QRadioButton>
#include <QSettings>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

#include "tests/support/sample_lines.h"
#include "ui/archive_dialogs.h"
#include "ui/channel_chart.h"
#include "ui/main_window.h"
#include "ui/main_window_probe.h"
#include "ui/window_toolkit.h"

namespace nevo::test {

class FakeFileDialog : public FileDialog {
 public:
  QStringList OpenFiles(QWidget*, const QString&, const QString& folder, const QString& filters,
                        const QString& selected) override {
    ++shown;
    last_folder = folder;
    last_filters = filters;
    last_selected_filter = selected;
    if (!answers.isEmpty()) return answers;
    return answer.isEmpty() ? QStringList() : QStringList{answer};
  }
  QString SaveFile(QWidget* parent, const QString&, const QString& suggested, const QString& filters,
                   bool ask_before_replacing) override {
    last_parent = parent;
    last_suggested = suggested;
    last_filters = filters;
    asked_before_replacing = ask_before_replacing;
    return save_answer;
  }
  QString SaveImage(QWidget*, const QString&, const QString& suggested, const QString& filters, QSize& size) override {
    last_suggested = suggested;
    last_filters = filters;
    offered_size = size;
    if (size_answer.isValid()) size = size_answer;
    return save_answer;
  }
  QString answer;       // what the "user" opens; empty text cancels
  QStringList answers;  // several logs at once, when set
  QString save_answer;  // where the "user" saves; empty text cancels
  QString last_suggested;
  QWidget* last_parent = nullptr;  // the window the save dialog stood over
  QString last_folder;  // where the open dialog started
  QSize offered_size;   // the picture size the save dialog offered
  QSize size_answer;    // the size the "user" chooses; none keeps the offer
  bool asked_before_replacing = false;
  int shown = 0;
  QString last_filters;
  QString last_selected_filter;
};

class FakeMessageBox : public MessageBox {
 public:
  void Warning(QWidget* parent, const QString&, const QString& text) override {
    warnings << text;
    last_parent = parent;
  }
  void Information(QWidget*, const QString&, const QString& text) override { information << text; }
  bool Question(QWidget*, const QString&, const QString& text) override {
    questions << text;
    return answer_yes;
  }
  QStringList warnings;
  QWidget* last_parent = nullptr;  // the window the last warning stood over
  QStringList information;
  QString AskText(QWidget*, const QString&, const QString& label, const TextCheck& check) override {
    asked << label;
    // The "user" types text_answer once; a refusal shows in the dialog, and
    // the "user" then cancels.
    const QString why = check && !text_answer.isEmpty() ? check(text_answer) : QString();
    if (!why.isEmpty()) refused << why;
    return why.isEmpty() ? text_answer : QString();
  }
  QStringList questions;
  bool answer_yes = false;  // what the "user" answers a question
  QStringList asked;
  QString text_answer;  // what the "user" types when asked for a text
  QStringList refused;  // what the asking dialogs said of it, in place
};

class FakeShell : public DesktopShell {
 public:
  bool Open(const QUrl& address) override {
    opened << address.toString();
    return succeed;
  }
  QStringList opened;
  bool succeed = true;
};

class FakeArchiveDialogs : public ArchiveDialogs {
 public:
  std::optional<ArchiveChoice> ChooseRange(QWidget*, const ArchiveChoice& last, const StationLister& stations) override {
    ++shown;
    last_choice = last;
    // The stations of the archive answered (or offered), as the dialog lists them.
    QString why;
    listed = stations(range_answer ? range_answer->target : last.target, why).value_or(QStringList());
    return range_answer;
  }
  std::optional<ArchiveImportChoice> ChooseImport(QWidget*, const QStringList& logs,
                                                  const ArchiveImportChoice& last) override {
    ++shown;
    import_logs = logs;
    last_import = last;
    return import_answer;
  }
  std::optional<ArchiveChoice> range_answer;          // what the "user" opens; none cancels
  std::optional<ArchiveImportChoice> import_answer;  // where the "user" adds logs; none cancels
  ArchiveChoice last_choice;        // what the open dialog started from
  ArchiveImportChoice last_import;  // what the add dialog started from
  QStringList listed;               // the stations the open dialog listed
  QStringList import_logs;
  int shown = 0;
};

// A main window on its own state with fake services, and a folder for logs.
struct WindowFixture {
  WindowFixture()
      : settings_file(dir.filePath(QStringLiteral("settings.ini"))),
        settings(settings_file, QSettings::IniFormat),
        window(state,
               {dialog, messages, shell, &settings, [this] { return now ? *now : std::time(nullptr); }, &archive_dialogs,
                [this](const QString& title, const QString& text) { notices << title + QStringLiteral(": ") + text; }}),
        probe(window) {}

  // Writes bytes as a log in the folder and returns its path.
  QString WriteLog(const QString& name, const QByteArray& bytes) const {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
  }
  // Chooses path in the open dialog.
  void Open(const QString& path) {
    dialog.answer = path;
    window.OpenCommand();
  }

  template <typename T = QWidget>
  T* Find(const QString& name) const {
    return window.findChild<T*>(name);
  }
  QString Text(const QString& name) const { return Find<QLineEdit>(name)->text(); }
  QComboBox* FrameList() const { return Find<QComboBox>(QStringLiteral("Combo1")); }
  ChannelChart* Chart() const { return Find<ChannelChart>(QStringLiteral("MSChart1")); }
  // The points of the chart's first series, none before a channel is chosen.
  std::size_t ChartPointCount() const {
    return Chart()->Series().empty() ? 0 : Chart()->Series().front().points.size();
  }

  QTemporaryDir dir;
  // The window's settings, in the test's folder: a test never sees those of
  // another test or of the user.
  QString settings_file;
  QSettings settings;
  Pass state;
  FakeFileDialog dialog;
  FakeMessageBox messages;
  FakeShell shell;
  FakeArchiveDialogs archive_dialogs;
  std::optional<std::time_t> now;  // the window's clock; none: the system's
  QStringList notices;             // what the window said on the desktop
  MainWindow window;
  MainWindowProbe probe;  // what the tests read and set in the window
};

// A line of tests/support/sample_lines.h as a log holds it: with CR LF.
inline QByteArray CrLfLine(std::string_view line) {
  return QByteArray(line.data(), static_cast<qsizetype>(line.size())) + "\r\n";
}

// The worked frames, kSensorLine and kAnalogLine, with their line ends.
inline const QByteArray kSensor = CrLfLine(kSensorLine);
inline const QByteArray kAnalog = CrLfLine(kAnalogLine);

// A small log: sensor, analog and sensor frames with prefixes.
inline QByteArray SmallLog() {
  return "20080513120000:" + kSensor + "20080513120030:" + kAnalog + "20080513120100:" + CrLfLine(kShortSensorLine);
}

}  // namespace nevo::test

// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QAbstractItemView>
#include <QScrollBar>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QDialog>
#include <QLineEdit>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include "ui/channel_chart.h"
#include "tests/ui/fakes.h"
#include "ui/info_dialog.h"
#include "ui/chart_window.h"
#include "ui/load_command.h"
#include "ui/load_progress.h"
#include "ui/window_toolkit.h"

namespace nevo::test {

namespace {

// Builds the object name of an indexed control. For example, Indexed("Text1", 5) gives "Text1_5".
// Each channel's label, unit, value box and radio button is found through such names.
QString Indexed(const char* name, int index) { return QString::fromLatin1(name) + '_' + QString::number(index); }

// Repeats the prefixed sensor line the given number of times, so LongLog(60000) yields 60000 lines
// that all carry the same timestamp prefix. It is used where a load must run long enough to be
// cancelled partway.
QByteArray LongLog(int lines) {
  QByteArray log;
  for (int i = 0; i < lines; ++i) log += "20080513120000:" + kSensor;
  return log;
}

// Collects every item text of the combo box in index order, so a whole list can be compared with
// QCOMPARE. An empty box gives an empty list.
QStringList Entries(QComboBox* list) {
  QStringList entries;
  for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
  return entries;
}

}  // namespace

// Each private slot runs as one Qt Test case. Most cases build their own WindowFixture, so no
// window state carries from one case into the next.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Checks the window as constructed, before any load: the fixed title and central size, a
  // minimize button but no maximize button, every channel's name and unit, empty read-only value
  // boxes, no channel selected, both menu options checked and the correction box at 400.
  void StartsWithNamesUnitsAndDefaults() {
    WindowFixture f;
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Nevo Telemetry Decoder"));
    QCOMPARE(f.window.centralWidget()->size(), QSize(735, 618));
    QVERIFY(!(f.window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f.window.windowFlags() & Qt::WindowMinimizeButtonHint);

    // Each name is padded with trailing spaces to 19 characters, and the comparison is exact, so
    // the padding is part of what is checked.
    const QString expected_names[kChannelCount] = {
        "Sun Sensor 1 (+Z)  ", "Sun Sensor 2 (+X)  ", "Sun Sensor 3 (+Y)  ", "Sun Sensor 4 (-X)  ",
        "Sun Sensor 5 (-Y)  ", "Sun Sensor 6 (-Z)  ", "Temp Sensor 1      ", "Temp Sensor 2      ",
        "Temp Sensor 3      ", "Temp Sensor 4      ", "Temp Sensor 5      ", "Temp Sensor 6      ",
        "Reg Power 5V       ", "Unreg Power 5V     ", "Battery Input      ", "Deployer Neg Volt  ",
        "Deployer Pos Volt  ", "Sensor Neg Volt    ", "Sensor Pos Volt    ", "Current            ",
        "Telemetry Intervall"};
    for (int c = 0; c < kChannelCount; ++c) {
      QCOMPARE(f.Find<QLabel>(Indexed("Label1", c))->text(), expected_names[c]);
      // The unit follows the channel index: 0–5 have none, 6–11 °C, 12–18 V, 19 mA and 20 sec. For
      // example, c = 15 is not below 12 but is below 19, so its unit is "V".
      const QString unit = c < 6 ? "" : c < 12 ? QString::fromUtf8("\u00B0C") : c < 19 ? "V" : c == 19 ? "mA" : "sec";
      QCOMPARE(f.Find<QLabel>(Indexed("Label2", c))->text(), unit);
      QCOMPARE(f.Text(Indexed("Text1", c)), QString());
      QVERIFY(f.Find<QLineEdit>(Indexed("Text1", c))->isReadOnly());
      // Only channels 0 to 19 have a radio button, so the check stops one short; the next line
      // confirms that Option1_20 does not exist.
      if (c < kChannelCount - 1) QVERIFY(!f.Find<QRadioButton>(Indexed("Option1", c))->isChecked());
    }
    QVERIFY(f.Find<QRadioButton>(QStringLiteral("Option1_20")) == nullptr);
    // -1 is what SelectedChannel reports while no channel is chosen.
    QCOMPARE(f.probe.SelectedChannel(), -1);
    QCOMPARE(f.Text("Text5"), QStringLiteral("400"));
    // The ampersand that marks a QAction's mnemonic is removed so that only the visible words are
    // compared.
    QCOMPARE(f.Find<QAction>("findu")->text().remove(QLatin1Char('&')), QStringLiteral("timestamped from http://www.findu.com"));
    QVERIFY(f.Find<QAction>("findu")->isChecked());
    QVERIFY(f.Find<QAction>("WriteTLMFile")->isChecked());
    QCOMPARE(f.FrameList()->count(), 0);
    for (const char* box : {"Text3_0", "Text3_1", "Text2", "Text4"}) QCOMPARE(f.Text(box), QString());
  }

  // Pins each control to its rectangle. QWidget::geometry is relative to the parent, so Option1_0
  // at (8,16) is placed inside its frame, not inside the window.
  void ControlsStandWhereTheLayoutSays() {
    WindowFixture f;
    const struct {
      const char* name;
      QRect rect;
    } places[] = {
        {"T", {16, 8, 73, 17}},          {"Text3_0", {96, 8, 105, 19}},    {"Text3_1", {208, 8, 313, 19}},
        {"Text2", {616, 8, 113, 19}},    {"Frame2", {8, 48, 721, 281}},    {"Frame4", {16, 24, 433, 121}},
        {"Frame5", {16, 152, 433, 121}}, {"Picture1", {464, 32, 237, 241}}, {"Frame1", {8, 336, 721, 257}},
        {"MSChart1", {8, 16, 705, 233}}, {"Text4", {8, 600, 721, 19}},
        {"Option1_0", {8, 16, 17, 17}},  {"Label1_0", {32, 16, 97, 17}},  {"Text1_0", {128, 16, 49, 19}},
        {"Label2_0", {184, 16, 25, 17}}, {"Text1_11", {344, 96, 49, 19}}, {"Option1_18", {224, 16, 17, 17}},
        {"Text1_20", {344, 64, 49, 19}}, {"Label15", {248, 96, 97, 17}},  {"Text5", {344, 96, 49, 19}},
    };
    for (const auto& place : places) QCOMPARE(f.Find(place.name)->geometry(), place.rect);
    // For the combo box only the top-left corner and the width are pinned; its height is left to
    // the style.
    QCOMPARE(f.Find("Combo1")->geometry().topLeft(), QPoint(528, 8));
    QCOMPARE(f.Find("Combo1")->width(), 81);
    QCOMPARE(f.Find("MSChart1")->toolTip(), QStringLiteral("graphical value"));
    // Channel 17 belongs to the second channel frame, Frame5, not to Frame4.
    QCOMPARE(f.Find("Text1_17")->parent()->objectName(), QStringLiteral("Frame5"));
    // A million frames' position reads at the design's size, not shrunk to fit.
    auto* position = f.Find<QLineEdit>("Text2");
    SetFittingText(position, QStringLiteral("#1000000/1000000"), 8);
    QCOMPARE(position->font().pointSizeF(), 8.0);
  }

  // CurrentSettings reads the menu checks and the correction box at the moment it is called.
  // Triggering the checked findu action once turns prefix mode off, the report option stays on,
  // and the correction text is passed on untouched, leading space and letter included.
  void SettingsAreReadAtEachLoad() {
    WindowFixture f;
    f.Find<QAction>("findu")->trigger();
    f.Find<QLineEdit>("Text5")->setText(" 7V");
    LoadSettings settings = f.probe.CurrentSettings();
    QVERIFY(!settings.prefix_mode);
    QVERIFY(settings.write_report);
    QCOMPARE(settings.correction_text, std::string(" 7V"));
  }

  // After a three-frame log is opened, this checks several things. The open dialog offered the
  // .txt filter first and preselected it. The list holds 1 to 3 with the first current, and the
  // position reads "#1/3". Channel 0 is selected, and a report with the log's base name and a .tlm
  // suffix stands beside the log.
  void LoadingFillsTheListAndShowsFrameOne() {
    WindowFixture f;
    const QString log = f.WriteLog("pass.txt", SmallLog());
    f.Open(log);
    QCOMPARE(f.dialog.last_filters, QStringLiteral("Text Files (*.txt);;All Files (*)"));
    QCOMPARE(f.dialog.last_selected_filter, QStringLiteral("Text Files (*.txt)"));
    QCOMPARE(f.messages.warnings, QStringList());
    QCOMPARE(Entries(f.FrameList()), (QStringList{"1", "2", "3"}));
    QCOMPARE(f.FrameList()->currentIndex(), 0);
    QCOMPARE(f.Text("Text3_1"), log);
    QCOMPARE(f.Text("Text2"), QStringLiteral("#1/3"));
    QCOMPARE(f.Text("Text1_0"), QStringLiteral("100"));
    QCOMPARE(f.probe.SelectedChannel(), 0);
    QVERIFY(f.Find<QRadioButton>("Option1_0")->isChecked());
    QVERIFY(QFileInfo::exists(f.dir.filePath("pass.tlm")));
    // A null override cursor shows that any wait cursor pushed during the load was popped again,
    // since Qt keeps override cursors on a stack.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  // NEVO_SAMPLE_LOG is a path supplied at build time. Copying the sample into the temporary folder
  // makes its report land there too.
  void LoadsTheBundledSample() {
    WindowFixture f;
    QVERIFY(QFile::copy(QStringLiteral(NEVO_SAMPLE_LOG), f.dir.filePath("sample-pass.txt")));
    f.Open(f.dir.filePath("sample-pass.txt"));
    QCOMPARE(f.messages.warnings, QStringList());
    QCOMPARE(f.FrameList()->count(), 120);
    QCOMPARE(f.FrameList()->itemText(119), QStringLiteral("120"));
    QCOMPARE(f.Text("Text2"), QStringLiteral("#1/120"));
    QVERIFY(f.Text("Text3_0").endsWith(QStringLiteral("d 15:41:18")));
    // The drop-down of 120 entries has a scroll bar to get through them.
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.FrameList()->showPopup();
    // QTRY_VERIFY polls, because the popup and its scroll bar only appear once the event loop has
    // run.
    QTRY_VERIFY(f.FrameList()->view()->verticalScrollBar()->isVisible());
    f.FrameList()->hidePopup();
    // The report must exceed 120 × 300 = 36,000 bytes, more than 300 bytes for each of the 120
    // frames.
    QVERIFY(QFileInfo(f.dir.filePath("sample-pass.tlm")).size() > 120 * 300);
  }

  // With both options switched off, no report is written, and prefixed lines are no longer frames.
  // The window therefore asks exactly one question before opening; answer_yes makes the message
  // box answer it with yes.
  void ReportAndPrefixSettingsChangeTheLoad() {
    WindowFixture f;
    f.Find<QAction>("WriteTLMFile")->trigger();
    f.Find<QAction>("findu")->trigger();
    f.messages.answer_yes = true;  // prefixed lines are no frames without prefix mode: opened anyway
    f.Open(f.WriteLog("pass.txt", SmallLog()));
    QCOMPARE(f.messages.questions.size(), 1);
    QVERIFY(!QFileInfo::exists(f.dir.filePath("pass.tlm")));
    // Without prefix mode the line decodes from its first character.
    QVERIFY(f.Text("Text4").startsWith(QStringLiteral("20080513120000:")));
    // The timestamp box now holds what the line's opening characters decode to, not the time in
    // the prefix.
    QCOMPARE(f.Text("Text3_0"), QStringLiteral("6219d 20:48:19"));
  }

  // Opening with an empty path is what a cancelled file dialog produces. Only the file-name box
  // and the first two value boxes are cleared. The other values, the list, the position and the
  // frame count of the previous load all stay, and no warning is given.
  void CancellingTheDialogEmptiesOnlyTheFileNameAndTwoBoxes() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", SmallLog()));
    const QString sun3 = f.Text("Text1_2");
    f.Open(QString());
    QCOMPARE(f.Text("Text3_1"), QString());
    QCOMPARE(f.Text("Text1_0"), QString());
    QCOMPARE(f.Text("Text1_1"), QString());
    // Channel 2 keeping its value shows that only boxes 0 and 1 are emptied.
    QCOMPARE(f.Text("Text1_2"), sun3);
    QCOMPARE(f.FrameList()->count(), 3);
    QCOMPARE(f.Text("Text2"), QStringLiteral("#1/3"));
    QCOMPARE(f.state.FrameCount(), std::optional<std::uint64_t>(3));
    QCOMPARE(f.messages.warnings, QStringList());
  }

  void AnUnreadableLogKeepsThePreviousLoad() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", SmallLog()));
    // Frame 2 is made current first, so the test can show that the selection also survives a
    // failed open.
    f.FrameList()->setCurrentIndex(1);
    // Two paths that cannot be read as a log are tried: a file that does not exist, and the
    // temporary folder itself.
    for (const QString& path : {f.dir.filePath("missing.txt"), f.dir.path()}) {
      f.messages.warnings.clear();
      f.Open(path);
      QCOMPARE(f.messages.warnings.size(), 1);
      QVERIFY(f.messages.warnings[0].startsWith(path));
      QVERIFY(f.messages.warnings[0].contains(QStringLiteral("Cannot open the log")));
      // The window shows exactly what it showed before, and Reload means that log.
      QCOMPARE(f.Text("Text3_1"), f.dir.filePath("pass.txt"));
      // These are frame 2's values, which read 0, unlike frame 1's 100, so the current frame is
      // still the one shown.
      QCOMPARE(f.Text("Text1_0"), QStringLiteral("0"));
      QCOMPARE(f.Text("Text1_1"), QStringLiteral("0"));
      QCOMPARE(f.FrameList()->count(), 3);
      QCOMPARE(f.FrameList()->currentIndex(), 1);
      QCOMPARE(f.Text("Text2"), QStringLiteral("#2/3"));
      QCOMPARE(f.state.FrameCount(), std::optional<std::uint64_t>(3));
      QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
  }

  // An empty log replaces the earlier load entirely. The list, every value box, the timestamp,
  // position and line boxes and the chart are all emptied, and exactly one warning names the empty
  // log.
  void AnEmptyLogShowsNothingAndSaysSo() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", SmallLog()));
    f.Open(f.WriteLog("empty.txt", QByteArray()));
    QCOMPARE(f.FrameList()->count(), 0);
    for (int c = 0; c < kChannelCount; ++c) QCOMPARE(f.Text(Indexed("Text1", c)), QString());
    for (const char* box : {"Text3_0", "Text2", "Text4"}) QCOMPARE(f.Text(box), QString());
    QCOMPARE(f.ChartPointCount(), std::size_t{0});
    QCOMPARE(f.messages.warnings.size(), 1);
    QVERIFY(f.messages.warnings[0].contains(QStringLiteral("holds no frames")));
  }

  // A correction that is not a number shows in the box and is warned of at
  // the load in the command line's words; a box that no longer holds the
  // correction the values were decoded with says so beside it and in Info.
  void TheCorrectionBoxSaysWhatItHolds() {
    // grey is the box's normal base colour, taken before any edit. A non-number changes it, and a
    // number restores it.
    WindowFixture f;
    auto* box = f.Find<QLineEdit>("Text5");
    auto* note = f.Find<QLabel>("CorrectionNote");
    const QColor grey = box->palette().color(QPalette::Base);
    f.Open(f.WriteLog("pass.txt", SmallLog()));
    QVERIFY(note->isHidden());
    box->setText(QStringLiteral("abc"));
    QVERIFY(box->palette().color(QPalette::Base) != grey);
    QCOMPARE(box->toolTip(), QStringLiteral("'abc' is not a number; its leading number 0 is used"));
    QVERIFY(!note->isHidden());
    // While the box differs from the value the frames were decoded with, the note names that
    // value: 400, from the load.
    QCOMPARE(note->text(), QStringLiteral("values shown decoded with 400"));
    f.window.ShowInfo();
    auto* info_note = f.probe.Info()->findChild<QLabel*>("Label9");
    QVERIFY(info_note->text().contains(QStringLiteral("The values shown were decoded with 400; the correction box now holds 0")));
    // The longer note shows whole: it and the dialog grow.
    QVERIFY(info_note->height() >= info_note->heightForWidth(info_note->width()));
    QVERIFY(f.probe.Info()->height() > 246);
    f.probe.Info()->close();
    QCOMPARE(f.messages.warnings, QStringList());
    // Reload decodes again with the box's current text. That is why the warning about 'abc'
    // appears only now, and why the note hides once the values match the box.
    f.Find<QAction>("Reload")->trigger();
    QCOMPARE(f.messages.warnings.size(), 1);
    QVERIFY2(f.messages.warnings[0].endsWith(
                 QStringLiteral("The correction value 'abc' is not a number; its leading number 0 is used.")),
             qPrintable(f.messages.warnings[0]));
    QVERIFY(note->isHidden());
    box->setText(QStringLiteral("12.5"));
    QCOMPARE(box->palette().color(QPalette::Base), grey);
    // After 12.5 is typed, the box is valid again and regains its colour. The note still names 0,
    // the number the last load took from 'abc'.
    QCOMPARE(note->text(), QStringLiteral("values shown decoded with 0"));
  }

  // Alt+Right and Alt+Left (or Page Down and Page Up) step through the
  // frames from anywhere in the window, and stop at the ends.
  void KeysStepThroughTheFrames() {
    WindowFixture f;
    // The window is shown and exposed so that key clicks reach a focused widget.
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.Open(f.WriteLog("pass.txt", SmallLog()));
    // Focus is put on the chart so the stepping is seen to work away from the frame list.
    f.Chart()->setFocus();
    const struct {
      QKeyCombination key;
      int index;
    } steps[] = {{Qt::ALT | Qt::Key_Right, 1}, {Qt::ALT | Qt::Key_Right, 2}, {Qt::ALT | Qt::Key_Right, 2},
                 {Qt::ALT | Qt::Key_Left, 1},  {QKeyCombination(Qt::Key_PageUp), 0}, {QKeyCombination(Qt::Key_PageDown), 1}};
    for (const auto& step : steps) {
      QTest::keyClick(&f.window, step.key.key(), step.key.keyboardModifiers());
      QCOMPARE(f.FrameList()->currentIndex(), step.index);
    }
    // Go to: a frame number, or the frame received nearest a time.
    const struct {
      const char* text;
      int index;  // -1: said to be no frame, the frame shown stays
    } targets[] = {{"3", 2}, {"#1", 0}, {"2008-05-13 12:00:31", 1}, {"12:01:00", 2}, {"4", -1}, {"noon", -1}};
    for (const auto& target : targets) {
      // The first frame is made current before each target. A refused target must then leave index
      // 0, which std::max(index, 0) expects.
      f.FrameList()->setCurrentIndex(0);
      f.messages.text_answer = QString::fromLatin1(target.text);
      // Ctrl+G opens the Go to prompt, and the message box answers it with text_answer as if that
      // text had been typed.
      QTest::keyClick(&f.window, Qt::Key_G, Qt::ControlModifier);
      QCOMPARE(f.FrameList()->currentIndex(), std::max(target.index, 0));
      // A text that names no frame is said in the dialog itself, not in a box of its own.
      QCOMPARE(f.messages.refused, target.index < 0 ? QStringList{QString::fromLatin1(target.text) +
                                                                   QStringLiteral(" is no frame of this log.")}
                                                    : QStringList());
      QCOMPARE(f.messages.information, QStringList());
      f.messages.refused.clear();
    }
  }

  // The real asking dialog keeps a refused text and says why in place.
  void TheAskingDialogSaysARefusalInPlace() {
    // QtMessageBox shows a modal dialog with its own event loop, so the steps of the test run from
    // a timer inside that loop.
    QtMessageBox messages;
    QStringList seen;
    std::pair<int, int> heights;  // the refusal's, and what its lines take
    // A zero-delay single shot fires at the first turn of an event loop, which is AskText's modal
    // loop, so the active modal widget is the asking dialog.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      auto* edit = dialog->findChild<QLineEdit*>();
      auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
      edit->setText(QStringLiteral("noon"));
      ok->click();
      // After a refused text the dialog stays open, because the check returned a non-empty
      // message.
      QVERIFY(dialog->isVisible());
      auto* problem = dialog->findChild<QLabel*>(QStringLiteral("AskTextProblem"));
      // Records the refusal label's text and what the edit still holds, which shows that the typed
      // text is kept rather than cleared.
      seen << problem->text() << edit->text();
      // A refusal of several lines shows whole.
      edit->setText(QStringLiteral("noon on the thirteenth of May two thousand and eight, or thereabouts"));
      ok->click();
      // Processing events lets the layout take in the longer message before the heights are
      // measured.
      QApplication::processEvents();
      heights = {problem->height(), problem->heightForWidth(problem->width())};
      edit->setText(QStringLiteral("3"));
      // "3" makes the check return an empty string, so the dialog accepts, closes and lets AskText
      // return.
      ok->click();
    });
    // The check returns an empty QString to accept the typed text; any other string is shown as
    // the refusal.
    const QString text = messages.AskText(nullptr, QStringLiteral("Go to"), QStringLiteral("Frame:"), [](const QString& typed) {
      return typed == QStringLiteral("3") ? QString() : typed + QStringLiteral(" is no frame of this log.");
    });
    QCOMPARE(seen, (QStringList{QStringLiteral("noon is no frame of this log."), QStringLiteral("noon")}));
    QCOMPARE(text, QStringLiteral("3"));
    // The long refusal must need more than two lines of the application font, and the label must
    // be at least as tall as those lines.
    QVERIFY(heights.second > QFontMetrics(QApplication::font()).height() * 2);
    QVERIFY2(heights.first >= heights.second, qPrintable(QStringLiteral("%1 < %2").arg(heights.first).arg(heights.second)));
  }

  void AMissingReportIsSaidButTheFramesShow() {
    WindowFixture f;
    // A folder named pass.tlm stands where the report would go, so writing the report fails while
    // the load itself completes.
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("pass.tlm")));
    f.Open(f.WriteLog("pass.txt", SmallLog()));
    QCOMPARE(f.FrameList()->count(), 3);
    QCOMPARE(f.Text("Text1_0"), QStringLiteral("100"));
    QCOMPARE(f.messages.warnings.size(), 1);
    QVERIFY(f.messages.warnings[0].contains(QStringLiteral("No report was written")));
  }

  void AnyFileLoadsWithoutHarm() {
    WindowFixture f;
    QByteArray binary;
    // Because 7919 is odd, each run of 256 bytes holds every byte value exactly once, so the file
    // contains every possible byte.
    for (unsigned i = 0; i < 300000; ++i) binary.append(static_cast<char>((i * 7919u) % 256));
    f.messages.answer_yes = true;  // opened anyway
    f.Open(f.WriteLog("binary.bin", binary));
    QVERIFY(f.FrameList()->count() > 0);
    // However long a line of such data is, the line box holds at most 4096 characters.
    QVERIFY(f.Text("Text4").size() <= 4096);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
  }

  void ALongLoadShowsItsProgress() {
    WindowFixture f;
    QByteArray log;
    for (int i = 0; i < 40000; ++i) log += "20080513120000:" + kSensor;
    // A progress delay of 0 makes the progress window appear at once. Its text names the file and
    // gives the line count grouped with commas and the percentage read.
    f.probe.SetProgressDelay(0);
    f.Open(f.WriteLog("long.txt", log));
    QVERIFY2(f.probe.LastProgressText().startsWith(QStringLiteral("Reading long.txt\n40,000 lines, 100 % of the file")),
             qPrintable(f.probe.LastProgressText()));
    QCOMPARE(f.FrameList()->count(), 40000);
    QCOMPARE(f.FrameList()->itemText(39999), QStringLiteral("40000"));
    // A quick load shows none.
    f.probe.SetProgressDelay(60000);
    f.Open(f.WriteLog("short.txt", log.left(200)));
    QCOMPARE(f.probe.LastProgressText(), QString());
  }

  // A long load can be cancelled from its progress window, by its button or
  // Escape, or by closing the main window; the frames read so far stay and
  // the previous report is left alone.
  void ALoadCanBeCancelled() {
    // Each way of cancelling runs with a fresh fixture and a fresh log.
    for (const char* how : {"button", "Escape", "close box"}) {
      WindowFixture f;
      f.window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&f.window));
      const QString log = f.WriteLog("pass.txt", LongLog(60000));
      // A report that already exists lets the test check that a cancelled load leaves it
      // untouched.
      f.WriteLog("pass.tlm", "the previous report");
      f.probe.SetProgressDelay(0);
      QTimer poll;
      // The poll runs while the load is processing events. It waits until the progress window is
      // visible and has counted past 0 lines, then acts once and stops itself.
      QObject::connect(&poll, &QTimer::timeout, [&] {
        LoadProgressWindow* progress = f.probe.ProgressWindow();
        if (progress == nullptr || !progress->isVisible() || progress->Text().contains(QStringLiteral("\n0 lines"))) return;
        poll.stop();
        // No other load may start meanwhile.
        f.window.OpenChosenPath(f.WriteLog("other.txt", SmallLog()));
        f.window.Reload();
        if (QByteArray(how) == "button") {
          progress->findChild<QPushButton*>(QStringLiteral("CancelLoad"))->click();
        } else if (QByteArray(how) == "Escape") {
          QTest::keyClick(progress, Qt::Key_Escape);
        } else {
          f.window.close();
        }
      });
      poll.start(0);
      // Open returns only once the load has ended, so an inactive poll proves that the cancel step
      // ran.
      f.Open(log);
      QVERIFY2(!poll.isActive(), how);
      const std::uint64_t frames = f.state.FrameCount().value_or(0);
      // Some frames must have been read, but not all 60000.
      QVERIFY2(frames > 0 && frames < 60000, how);
      QCOMPARE(f.FrameList()->count(), static_cast<int>(frames));
      QCOMPARE(f.Text("Text3_1"), log);
      QFile report(f.dir.filePath("pass.tlm"));
      QVERIFY(report.open(QIODevice::ReadOnly));
      QCOMPARE(report.readAll(), QByteArray("the previous report"));
      QVERIFY(!QFileInfo::exists(f.dir.filePath("other.tlm")));
      QCOMPARE(f.messages.warnings, QStringList());
      if (QByteArray(how) == "close box") {
        // Cancelling by closing the main window is silent: the window is hidden and no information
        // box appears.
        QVERIFY(!f.window.isVisible());
        QCOMPARE(f.messages.information, QStringList());
      } else {
        QVERIFY(f.window.isVisible());
        QCOMPARE(f.messages.information.size(), 1);
        // Digits grouped as the progress count groups them, and the count
        // the progress showed last is the line the load stopped at.
        const QString line = QLocale(QLocale::English).toString(static_cast<qulonglong>(frames));
        QVERIFY2(f.messages.information[0].contains(QStringLiteral("Load cancelled after line %1; no report was written.").arg(line)),
                 qPrintable(f.messages.information[0]));
        QVERIFY2(f.probe.LastProgressText().contains(QStringLiteral("\n%1 lines").arg(line)),
                 qPrintable(f.probe.LastProgressText() + QStringLiteral(" / ") + line));
      }
      // The open action is enabled again after a cancelled load.
      QVERIFY(f.Find<QAction>("MenuTextFileOpen")->isEnabled());
    }
  }

  // The window writes a cancelled load's line from the problem's line,
  // grouped as the progress count; the report is mentioned only where one
  // was still being written.
  void ACancelledLoadsLineIsGrouped_data() {
    // The three rows are: a report wanted and writable, a report wanted but already refused, and
    // no report wanted. Only the first mentions that no report was written.
    QTest::addColumn<bool>("report_wanted");
    QTest::addColumn<bool>("report_refused");
    QTest::addColumn<QString>("text");
    QTest::newRow("with a report") << true << false << "Load cancelled after line 1,651,427; no report was written.";
    QTest::newRow("report refused") << true << true << "Load cancelled after line 1,651,427.";
    QTest::newRow("no report") << false << false << "Load cancelled after line 1,651,427.";
  }
  void ACancelledLoadsLineIsGrouped() {
    QFETCH(bool, report_wanted);
    QFETCH(bool, report_refused);
    QFETCH(QString, text);
    Problems problems;
    if (report_refused) problems.Add(ProblemKind::kReportNotWritten, "No report was written to \"p.tlm\": it is a folder.");
    // The command line's words are not used. The window writes its own sentence from the line
    // number, grouped as 1,651,427.
    problems.Add(ProblemKind::kCancelled, "the command line's own words", 1651427);
    // ProblemText takes the problem, the whole list and whether a report was wanted. A report
    // refusal already in the list drops the report clause.
    QCOMPARE(ProblemText(problems.All().back(), problems, report_wanted), text);
    // A number below 1000 gets no separator.
    QCOMPARE(GroupedNumber(999), QStringLiteral("999"));
    // The refusal of the report keeps its own words unchanged.
    if (report_refused) QCOMPARE(ProblemText(problems.All().front(), problems, report_wanted),
                                 QStringLiteral("No report was written to \"p.tlm\": it is a folder."));
  }

  // Tab goes through what can be changed in reading order: the channel
  // buttons, the correction box, the chart, and the frame list last; then
  // round again. A chart window's order is its list, its x axis, its chart.
  void TabGoesInReadingOrder() {
    WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.Open(f.WriteLog("pass.txt", SmallLog()));
    // Records the name of the focus widget for count Tab presses. An unnamed focus widget, such as
    // the view inside a chart, takes the name of its nearest named ancestor, and losing focus ends
    // the list with "none".
    const auto stops = [](QWidget* window, int count) {
      QStringList order;
      for (int i = 0; i < count; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr) return order << QStringLiteral("none");
        QString name = focus->objectName();
        // A chart's stop is the view inside it.
        for (QWidget* w = focus; name.isEmpty() && w != nullptr; w = w->parentWidget()) name = w->objectName();
        order << name;
        QTest::keyClick(focus, Qt::Key_Tab);
      }
      Q_UNUSED(window);
      return order;
    };
    // From the first stop of a window just shown.
    QCOMPARE(stops(&f.window, 5), (QStringList{"Option1_0", "Text5", "MSChart1", "Combo1", "Option1_0"}));
    ChartWindow* other = f.window.NewChartWindow();
    other->activateWindow();
    // Activation happens asynchronously, so QTRY_VERIFY waits until the chart window is active.
    QTRY_VERIFY(QApplication::activeWindow() == other);
    other->findChild<QWidget*>("ChartWindowChannels")->setFocus();
    QCOMPARE(stops(other, 5), (QStringList{"ChartWindowChannels", "ChartWindowAxis", "ChartWindowLink", "ChartWindowChart",
                                           "ChartWindowChannels"}));
  }

  void LinesOfAnotherShapeAreSaidOnce() {
    WindowFixture f;
    // Each CR LF becomes CR CR LF, three times over. The list counts six lines, and the lines that
    // are not frames are summed up in one warning with their count and the first line number.
    f.Open(f.WriteLog("crcrlf.txt", QByteArray(kSensor).replace("\r\n", "\r\r\n").repeated(3)));
    QCOMPARE(f.FrameList()->count(), 6);
    QCOMPARE(f.messages.warnings.size(), 1);
    QVERIFY(f.messages.warnings[0].endsWith(QStringLiteral("3 of 6 lines are not telemetry frames (the first is line 2).")));
  }

  void TheCloseBoxLeavesTheInfoDialogOpen() {
    WindowFixture f;
    f.window.show();
    f.window.ShowInfo();
    // QPointer becomes null if the dialog is deleted, so the checks also show that it still
    // exists.
    QPointer<InfoDialog> info = f.probe.Info();
    QVERIFY(info && info->isVisible());
    f.window.close();
    QVERIFY(!f.window.isVisible());
    QVERIFY(info && info->isVisible());
    info->close();
  }

  void ExitClosesEveryWindow() {
    {
      // Ctrl+Q from a chart window ends the program as from the main window.
      WindowFixture f;
      f.window.show();
      ChartWindow* other = f.window.NewChartWindow();
      // The chart window must be active so that Ctrl+Q reaches it.
      QVERIFY(QTest::qWaitForWindowActive(other));
      QTest::keyClick(other, Qt::Key_Q, Qt::ControlModifier);
      QVERIFY(!f.window.isVisible());
    }
    WindowFixture f;
    f.window.show();
    f.window.ShowInfo();
    QPointer<InfoDialog> info = f.probe.Info();
    f.window.Exit();
    QVERIFY(!f.window.isVisible());
    // After Exit the info dialog is either deleted or hidden; both count as closed.
    QVERIFY(!info || !info->isVisible());
  }

  // The window opens where it last closed, start after start, and a place
  // partly off every screen (a screen gone or smaller since) brings it
  // wholly onto one.
  void TheWindowKeepsItsPlaceOnAScreen() {
    // The settings live in an INI file in a temporary folder. Each start builds a new Pass and
    // MainWindow over the same settings, and closing the window stores its place there.
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    FakeFileDialog files;
    FakeMessageBox messages;
    FakeShell shell;
    const auto start = [&](const std::function<void(MainWindow&)>& use) {
      Pass state;
      MainWindow window(state, {files, messages, shell, &settings});
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      use(window);
      window.close();
    };
    // availableGeometry leaves out the parts of the screen taken by the desktop's own bars.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint place = room.topLeft() + QPoint(30, 20);
    start([&](MainWindow& window) { window.move(place); });
    // Three more starts check that the place holds on every start, not just the first.
    for (int run = 0; run < 3; ++run) {
      start([&](MainWindow& window) { QCOMPARE(window.frameGeometry().topLeft(), place); });
    }
    // Its title on the screen, most of it beyond the right edge.
    start([&](MainWindow& window) { window.move(room.topLeft() + QPoint(room.width() - 100, 10)); });
    start([&](MainWindow& window) {
      const QRect frame = window.frameGeometry();
      // Accepted are a frame wholly inside the room or, where the frame is larger than the room,
      // one moved to the room's top-left corner.
      QVERIFY2(room.contains(frame) || frame.topLeft() == room.topLeft(),
               qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    });
    // The position an earlier version kept is honoured once.
    settings.remove(QStringLiteral("window/geometry"));
    settings.setValue(QStringLiteral("window/position"), place + QPoint(5, 5));
    start([&](MainWindow& window) { QCOMPARE(window.frameGeometry().topLeft(), place + QPoint(5, 5)); });
    QVERIFY(!settings.contains(QStringLiteral("window/position")));
  }

  // Wherever the main window stands, a new chart window opens wholly on its
  // screen, made smaller where the screen is smaller than the window (as
  // far as its least size allows: all that fits is on the screen).
  void ANewChartWindowOpensOnTheScreen() {
    WindowFixture f;
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // The corners are the room's top-left and a point near its bottom-right, where the chart
    // window would overhang the screen.
    for (const QPoint corner : {room.topLeft(), room.bottomRight() - QPoint(200, 150)}) {
      f.window.move(corner);
      ChartWindow* chart = f.window.NewChartWindow();
      const QRect frame = chart->frameGeometry();
      // The visible part must equal the frame size clipped to the room. A chart window that fits
      // lies wholly inside, and a larger one covers the room's full width or height.
      QVERIFY2(frame.intersected(room).size() == frame.size().boundedTo(room.size()),
               qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
      chart->close();
    }
  }
};

}  // namespace nevo::test

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(nevo::test::MainWindowTest)
#include "main_window_test.moc"

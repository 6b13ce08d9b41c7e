// SPDX-License-Identifier: GPL-3.0-or-later
// The archive in the window: a range of it shown as frames, the receptions
// of the frame shown, frames another program adds showing as they come,
// logs added to it, and archives that are refused.
#include <QAction>
#include <QDateTimeEdit>
#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

#include "telemetry/archive/archive_sink.h"
#include "telemetry/archive/sqlite_archive.h"
#include "telemetry/reception_time.h"
#include "tests/ui/fakes.h"
#include "ui/open_archive_dialog.h"
#include "ui/receptions_panel.h"

Q_DECLARE_METATYPE(nevo::ArchiveChoice)

namespace nevo::test {

namespace {

// 2008-05-13 12:00:00 UTC.
const std::int64_t kNoon = QDateTime(QDate(2008, 5, 13), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
constexpr std::int64_t kHour = 60 * 60;
constexpr std::int64_t kDay = 24 * kHour;

// A sensor frame of its own: the worked sensor line with another on-board time.
std::string Sensor(int on_board) {
  char head[9];
  std::snprintf(head, sizeof head, "%08X", static_cast<unsigned>(on_board));
  return head + std::string(kSensorLine.substr(8));
}

// A station log's line: the frame, received at heard.
QByteArray Line(std::int64_t heard, const std::string& text) {
  return QByteArray::fromStdString(ReceptionPrefix(heard) + text) + "\r\n";
}

// The reception times of the frames shown, as their prefixes say them.
QStringList ShownTimes(const Pass& state) {
  QStringList times;
  for (std::size_t n = 1; n <= state.Frames.size(); ++n) {
    times << QString::fromStdString(FormatReceptionTime(*ReceptionTime(state.Frames[n].Prefix), TimeDetail::kSeconds));
  }
  return times;
}

QString Time(std::int64_t seconds) { return QString::fromStdString(FormatReceptionTime(seconds, TimeDetail::kSeconds)); }

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rows of the receptions panel, the cells of a row between tabs.
QStringList ReceptionRows(const WindowFixture& f) {
  const auto* table = f.Find<QTreeWidget>(QStringLiteral("ReceptionList"));
  QStringList rows;
  for (int i = 0; i < table->topLevelItemCount(); ++i) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) cells << table->topLevelItem(i)->text(c);
    rows << cells.join(QLatin1Char('\t'));
  }
  return rows;
}

ArchiveChoice Choice(const QString& target, ArchiveSpan span) {
  ArchiveChoice choice;
  choice.target = target;
  choice.span = span;
  return choice;
}

// An archive in the fixture's folder, filled as the station fills it: each
// log loaded with an ArchiveSink of its receiving station.
struct ArchiveFixture {
  explicit ArchiveFixture(WindowFixture& window) : f(window), path(window.dir.filePath(QStringLiteral("archive.sqlite"))) {}

  void Add(const QString& log_name, const QString& station, const QByteArray& lines) {
    const QString log = f.WriteLog(log_name, lines);
    ChannelTable channels;
    InitChannels(channels);
    Problem problem;
    const std::unique_ptr<SqliteArchive> archive = SqliteArchive::Open(path.toStdString(), channels, problem);
    QVERIFY2(archive != nullptr, problem.text.c_str());
    ArchiveSink sink(*archive, station.toStdString());
    Pass pass;
    InitChannels(pass.Channels);
    LoadSettings settings;
    settings.write_report = false;
    settings.sinks = {&sink};
    QVERIFY(LoadTelemetryFile(pass, log.toStdString(), settings).ok());
    QVERIFY(sink.Flush());
  }
  // Opens the archive's frames through File, Open Archive.
  void Open(const ArchiveChoice& choice) {
    f.archive_dialogs.range_answer = choice;
    f.Find<QAction>(QStringLiteral("OpenArchive"))->trigger();
  }

  WindowFixture& f;
  QString path;
};

}  // namespace

class ArchiveTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The station's own archive is never the user's.
    QVERIFY(m_data.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
  }

  // The range's frames show as a log's would, with the receptions of the
  // frame shown; a frame another program adds shows within seconds.
  void ARangeShowsItsFramesAndWhoHeardThem() {
    WindowFixture f;
    ArchiveFixture archive(f);
    archive.Add(QStringLiteral("dk0aa.txt"), QStringLiteral("DK0AA"),
                Line(kNoon, Sensor(1)) + Line(kNoon + 30, Sensor(2)) + Line(kNoon + 60, Sensor(3)));
    // The same frame heard a second later by another station is one frame.
    archive.Add(QStringLiteral("dl1bb.txt"), QStringLiteral("DL1BB"), Line(kNoon + 31, Sensor(2)));
    archive.Open(Choice(archive.path, ArchiveSpan::kEverything));

    QCOMPARE(f.messages.warnings, QStringList());
    QCOMPARE(f.archive_dialogs.listed, (QStringList{QStringLiteral("DK0AA"), QStringLiteral("DL1BB")}));
    QCOMPARE(f.FrameList()->count(), 3);
    QCOMPARE(ShownTimes(f.state), (QStringList{Time(kNoon), Time(kNoon + 30), Time(kNoon + 60)}));
    QCOMPARE(f.Text(QStringLiteral("Text3_1")), archive.path + QStringLiteral(", everything"));
    QVERIFY(f.Find<ReceptionsPanel>(QStringLiteral("Receptions"))->isVisibleTo(&f.window));

    f.FrameList()->setCurrentIndex(1);
    QTRY_COMPARE(ReceptionRows(f),
                 (QStringList{QStringLiteral("DK0AA\t2008-05-13 12:00:30\tlog\t\t\tdk0aa.txt\t2"),
                              QStringLiteral("DL1BB\t2008-05-13 12:00:31\tlog\t\t\tdl1bb.txt\t1")}));
    // Nothing is written beside the archive or anywhere else: no report.
    QCOMPARE(QDir(f.dir.path()).entryList({QStringLiteral("*.tlm")}), QStringList());

    QVERIFY(f.probe.StatusText().startsWith(QStringLiteral("Archive: 3 frames")));
    const int writer = QProcess::execute(QStringLiteral(NEVO_ARCHIVE_WRITER),
                                         {archive.path, QStringLiteral("DL1BB"), QString::number(kNoon + 90),
                                          QString::fromLatin1(kAnalogLine.data(), kAnalogLine.size())});
    QCOMPARE(writer, 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.FrameList()->count(), 4, 10000);
    QCOMPARE(QString::fromLatin1(f.state.Frames[4].FrameText), QString::fromLatin1(kAnalogLine.data(), kAnalogLine.size()));
    QVERIFY(f.probe.StatusText().startsWith(QStringLiteral("Archive: 4 frames, the last added at ")));
    // The new frame's receptions are found by its id like the others'.
    f.FrameList()->setCurrentIndex(3);
    QTRY_COMPARE(ReceptionRows(f), QStringList{QStringLiteral("DL1BB\t2008-05-13 12:01:30\tlog\t\t\t\t")});

    // Another log ends it: no receptions, no more looks at the archive.
    f.Open(f.WriteLog(QStringLiteral("pass.txt"), SmallLog()));
    QCOMPARE(f.FrameList()->count(), 3);
    QVERIFY(!f.Find<ReceptionsPanel>(QStringLiteral("Receptions"))->isVisibleTo(&f.window));
    QCOMPARE(f.probe.StatusText(), QString());
  }

  // Which frames a span shows is measured back from the window's clock;
  // stations left out leave out the frames only they heard.
  void TheSpanCountsFromNow_data() {
    QTest::addColumn<ArchiveChoice>("choice");
    QTest::addColumn<QStringList>("times");
    const std::int64_t now = kNoon + 10 * kDay;
    QTest::newRow("last 24 hours") << Choice(QString(), ArchiveSpan::kLastDay)
                                   << QStringList{Time(now - 23 * kHour), Time(now - kHour)};
    QTest::newRow("last 7 days") << Choice(QString(), ArchiveSpan::kLastWeek)
                                 << QStringList{Time(now - 2 * kDay), Time(now - 23 * kHour), Time(now - kHour)};
    QTest::newRow("last 30 days") << Choice(QString(), ArchiveSpan::kLastMonth)
                                  << QStringList{Time(now - 8 * kDay), Time(now - 2 * kDay), Time(now - 23 * kHour),
                                                 Time(now - kHour)};
    QTest::newRow("everything") << Choice(QString(), ArchiveSpan::kEverything)
                                << QStringList{Time(now - 40 * kDay), Time(now - 8 * kDay), Time(now - 2 * kDay),
                                               Time(now - 23 * kHour), Time(now - kHour)};
    ArchiveChoice between = Choice(QString(), ArchiveSpan::kBetween);
    between.from = QDateTime::fromSecsSinceEpoch(now - 8 * kDay, Qt::UTC);
    between.to = QDateTime::fromSecsSinceEpoch(now - 2 * kDay, Qt::UTC);
    QTest::newRow("between, both included") << between << QStringList{Time(now - 8 * kDay), Time(now - 2 * kDay)};
    ArchiveChoice one_station = Choice(QString(), ArchiveSpan::kLastDay);
    one_station.stations = {QStringLiteral("DK0AA")};
    QTest::newRow("last 24 hours of one station") << one_station << QStringList{Time(now - kHour)};
  }
  void TheSpanCountsFromNow() {
    QFETCH(ArchiveChoice, choice);
    QFETCH(QStringList, times);
    WindowFixture f;
    const std::int64_t now = kNoon + 10 * kDay;
    f.now = static_cast<std::time_t>(now);
    ArchiveFixture archive(f);
    archive.Add(QStringLiteral("dk0aa.txt"), QStringLiteral("DK0AA"),
                Line(now - 40 * kDay, Sensor(1)) + Line(now - 8 * kDay, Sensor(2)) + Line(now - 2 * kDay, Sensor(3)) +
                    Line(now - kHour, Sensor(5)));
    archive.Add(QStringLiteral("dl1bb.txt"), QStringLiteral("DL1BB"), Line(now - 23 * kHour, Sensor(4)));
    choice.target = archive.path;
    archive.Open(choice);
    QCOMPARE(f.messages.warnings, QStringList());
    QCOMPARE(ShownTimes(f.state), times);
  }

  // Logs added twice, heard by two stations: the second time brings
  // receptions but no new frames; lines without a reception time are
  // counted and left out; nothing is written beside the logs.
  void AddedLogsAreCounted() {
    WindowFixture f;
    const QString log = f.WriteLog(QStringLiteral("pass.txt"), Line(kNoon, Sensor(1)) + Line(kNoon + 30, Sensor(2)) +
                                                                    CrLfLine(kSensorLine) + Line(kNoon + 60, Sensor(3)));
    const QString target = f.dir.filePath(QStringLiteral("new.sqlite"));
    const auto add = [&](const QString& station) {
      f.dialog.answers = {log};
      f.archive_dialogs.import_answer = ArchiveImportChoice{target, station};
      f.Find<QAction>(QStringLiteral("AddToArchive"))->trigger();
    };
    add(QStringLiteral("DK0AA"));
    add(QStringLiteral("DL1BB"));
    QCOMPARE(f.messages.warnings, QStringList());
    QCOMPARE(f.messages.information,
             (QStringList{target + QStringLiteral("\n\nReceptions added: 3\nNew frames: 3\nFrames already in the archive: 0\n"
                                                  "Lines without a reception time, not added: 1"),
                          target + QStringLiteral("\n\nReceptions added: 3\nNew frames: 0\nFrames already in the archive: 3\n"
                                                  "Lines without a reception time, not added: 1")}));
    QCOMPARE(f.archive_dialogs.import_logs, QStringList{log});
    // The dialog starts from the archive and station chosen last.
    QCOMPARE(f.archive_dialogs.last_import.target, target);
    QCOMPARE(f.archive_dialogs.last_import.station, QStringLiteral("DK0AA"));
    QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("pass.tlm"))));
    QCOMPARE(f.FrameList()->count(), 0);
  }

  // A file that is no archive, or a server that cannot be reached, is said
  // by the name the user gave it (never with a password) and its reason;
  // the file and the frames shown stay exactly as they were.
  void ARefusedArchiveChangesNothing_data() {
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("reason");
    QTest::newRow("open a file that is no archive") << false << QStringLiteral("notes.sqlite") << QString()
                                                    << QStringLiteral("it is not an archive");
    QTest::newRow("add to a file that is no archive") << true << QStringLiteral("notes.sqlite") << QString()
                                                      << QStringLiteral("it is not an archive");
    QTest::newRow("open a server, password written in") << false << QStringLiteral("postgresql://ops:secret@127.0.0.1:1/nevo")
                                                         << QStringLiteral("postgresql://ops@127.0.0.1:1/nevo") << QString();
  }
  void ARefusedArchiveChangesNothing() {
    QFETCH(bool, adding);
    QFETCH(QString, target);
    QFETCH(QString, shown);
    QFETCH(QString, reason);
    WindowFixture f;
    const QString log = f.WriteLog(QStringLiteral("pass.txt"), SmallLog());
    f.Open(log);
    const QByteArray notes = "These are notes, not an archive.\n";
    if (!target.contains(QStringLiteral("://"))) {
      target = f.WriteLog(target, notes);
      shown = target;
    }
    const QStringList files = QDir(f.dir.path()).entryList(QDir::Files);
    if (adding) {
      f.dialog.answers = {log};
      f.archive_dialogs.import_answer = ArchiveImportChoice{target, QString()};
      f.Find<QAction>(QStringLiteral("AddToArchive"))->trigger();
    } else {
      f.archive_dialogs.range_answer = Choice(target, ArchiveSpan::kEverything);
      f.Find<QAction>(QStringLiteral("OpenArchive"))->trigger();
    }
    QCOMPARE(f.messages.warnings.size(), 1);
    const QString said = f.messages.warnings.front();
    QVERIFY2(said.startsWith(shown + QStringLiteral("\n\nThe archive cannot be opened: ") + reason), qPrintable(said));
    QVERIFY2(said.endsWith(adding ? QStringLiteral("Nothing was added.") : QStringLiteral("The frames shown stay as they were.")),
             qPrintable(said));
    QVERIFY(!said.contains(QStringLiteral("secret")));
    // Remembered for the next time, without the password.
    QCOMPARE(f.settings.value(QStringLiteral("archive/target")).toString(), shown);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), files);
    if (!shown.contains(QStringLiteral("://"))) QCOMPARE(ReadAll(target), notes);
    QCOMPARE(f.FrameList()->count(), 3);
    QCOMPARE(f.Text(QStringLiteral("Text3_1")), log);
    QVERIFY(!f.Find<ReceptionsPanel>(QStringLiteral("Receptions"))->isVisibleTo(&f.window));
  }

  // The dialog lists the archive's stations, each ticked: all ticked is
  // every station (those to come too), some ticked are those.
  void TheDialogChoosesStationsAndTimes() {
    FakeFileDialog files;
    ArchiveChoice last = Choice(QStringLiteral("/data/archive.sqlite"), ArchiveSpan::kLastWeek);
    last.from = QDateTime::fromSecsSinceEpoch(kNoon, Qt::UTC);
    last.to = QDateTime::fromSecsSinceEpoch(kNoon + kDay, Qt::UTC);
    QString listed_target;
    OpenArchiveDialog dialog(nullptr, files, last, [&](const QString& target, QString&) {
      listed_target = target;
      return std::optional<QStringList>(QStringList{QString(), QStringLiteral("DK0AA"), QStringLiteral("DL1BB")});
    });
    QCOMPARE(listed_target, last.target);
    auto* stations = dialog.findChild<QListWidget*>(QStringLiteral("ArchiveStations"));
    QCOMPARE(stations->count(), 3);
    QCOMPARE(stations->item(0)->text(), QStringLiteral("(no call)"));
    QString why;
    std::optional<ArchiveChoice> choice = dialog.Choice(why);
    QVERIFY(choice);
    QCOMPARE(choice->span, ArchiveSpan::kLastWeek);
    QCOMPARE(choice->stations, QStringList());

    stations->item(1)->setCheckState(Qt::Unchecked);
    dialog.findChild<QRadioButton*>(QStringLiteral("SpanBetween"))->setChecked(true);
    choice = dialog.Choice(why);
    QVERIFY(choice);
    QCOMPARE(choice->stations, (QStringList{QString(), QStringLiteral("DL1BB")}));
    QCOMPARE(choice->from.toSecsSinceEpoch(), kNoon);
    QCOMPARE(choice->to.toSecsSinceEpoch(), kNoon + kDay);
    QCOMPARE(RangeText(*choice),
             QStringLiteral("2008-05-13 12:00:00 to 2008-05-14 12:00:00 UTC; stations (no call), DL1BB"));

    dialog.findChild<QDateTimeEdit*>(QStringLiteral("ArchiveTo"))->setDateTime(last.from.addSecs(-1));
    QVERIFY(!dialog.Choice(why));
    QCOMPARE(why, QStringLiteral("The range ends before it begins."));
    dialog.findChild<QDateTimeEdit*>(QStringLiteral("ArchiveTo"))->setDateTime(last.to);
    for (int i = 0; i < stations->count(); ++i) stations->item(i)->setCheckState(Qt::Unchecked);
    QVERIFY(!dialog.Choice(why));
    QCOMPARE(why, QStringLiteral("Tick at least one station."));
  }

 private:
  QTemporaryDir m_data;
};

}  // namespace nevo::test

QTEST_MAIN(nevo::test::ArchiveTest)
#include "archive_test.moc"

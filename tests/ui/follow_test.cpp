// SPDX-License-Identifier: GPL-3.0-or-later
// Following a log as it grows, and several logs shown as one.
#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QtTest>

#include "ui/channel_chart.h"
#include "tests/ui/fakes.h"
#include "ui/follow_command.h"
#include "ui/info_dialog.h"

namespace nevo::test {

namespace {

// A frame received second seconds after 2008-05-13 12:00:00.
QByteArray Timed(int second, const QByteArray& frame) {
  return QStringLiteral("2008051312%1%2:").arg(second / 60, 2, 10, QChar('0')).arg(second % 60, 2, 10, QChar('0')).toLatin1() +
         frame;
}

void Append(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::Append));
  file.write(bytes);
}

}  // namespace

class FollowTest : public QObject {
  Q_OBJECT

 private slots:
  // The list and the chart grow; a frame the user chose stays chosen, and
  // a view at the newest frame moves on to each newer one.
  void TheViewGrowsWithTheLog() {
    WindowFixture f;
    const QString log = f.WriteLog("pass.txt", QByteArray(kSensor) + kAnalog + kSensor);
    f.Open(log);
    QAction* follow = f.Find<QAction>("FollowLog");
    QVERIFY(follow->isEnabled());
    QVERIFY(!follow->isChecked());
    QCOMPARE(f.probe.StatusText(), QString());
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QSize size = f.window.size();
    follow->trigger();
    QVERIFY(f.probe.IsFollowing());
    QVERIFY(f.probe.StatusText().startsWith(QStringLiteral("Following: 3 frames, last at ")));
    // The status line comes into room kept for it: the window keeps its size.
    QCoreApplication::processEvents();
    QCOMPARE(f.window.size(), size);

    f.FrameList()->setCurrentIndex(1);  // the user's frame
    Append(log, QByteArray(kSensor) + kAnalog);
    f.probe.Follower()->PollNow();
    QCOMPARE(f.FrameList()->count(), 5);
    QCOMPARE(f.FrameList()->currentIndex(), 1);
    QCOMPARE(f.Text("Text2"), QStringLiteral("#2/5"));
    QCOMPARE(f.ChartPointCount(), std::size_t{3});
    QVERIFY(f.probe.StatusText().startsWith(QStringLiteral("Following: 5 frames")));

    f.FrameList()->setCurrentIndex(4);  // at the newest frame
    Append(log, QByteArray(kSensor) + "20080513:0001" );  // the last line is still being written
    f.probe.Follower()->PollNow();
    QCOMPARE(f.FrameList()->count(), 6);
    QCOMPARE(f.Text("Text2"), QStringLiteral("#6/6"));
    QCOMPARE(f.ChartPointCount(), std::size_t{4});
    QCOMPARE(f.Chart()->Marker(), std::optional<double>(6));
    // The report grew with the log.
    QFile report(f.dir.filePath("pass.tlm"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    QCOMPARE(report.readAll().count("TimeStamp"), 4);

    follow->trigger();
    QVERIFY(!f.probe.IsFollowing());
    QCOMPARE(f.probe.StatusText(), QString());
    QCOMPARE(f.messages.warnings, QStringList());
  }

  void AShrunkLogIsLoadedAnew() {
    WindowFixture f;
    const QString log = f.WriteLog("pass.txt", QByteArray(kSensor) + kAnalog + kSensor);
    f.Open(log);
    f.Find<QAction>("FollowLog")->trigger();
    f.WriteLog("pass.txt", QByteArray(kAnalog));
    f.probe.Follower()->PollNow();
    QCOMPARE(f.FrameList()->count(), 1);
    QVERIFY(f.probe.IsFollowing());
    QVERIFY2(f.probe.StatusText().contains(QStringLiteral("The log shrank. It was loaded anew.")),
             qPrintable(f.probe.StatusText()));
  }

  // Grew names exactly the frames a look added, learnt as the follower decodes them: neither the
  // frames loaded before following began nor those of a log loaded anew count as added.
  void GrewNamesTheFramesAdded() {
    WindowFixture f;
    const QString log = f.WriteLog("pass.txt", QByteArray(kSensor) + kAnalog + kSensor);
    f.Open(log);
    f.Find<QAction>("FollowLog")->trigger();
    QSignalSpy grew(f.probe.Follower(), &FollowCommand::Grew);
    f.probe.Follower()->PollNow();
    QCOMPARE(grew.count(), 0);
    Append(log, QByteArray(kAnalog) + kSensor);
    f.probe.Follower()->PollNow();
    QCOMPARE(grew.count(), 1);
    QCOMPARE(grew.takeFirst(), (QList<QVariant>{quint64{4}, quint64{5}}));
    f.WriteLog("pass.txt", QByteArray(kAnalog));  // shrank: loaded anew
    f.probe.Follower()->PollNow();
    QCOMPARE(f.FrameList()->count(), 1);
    QCOMPARE(grew.count(), 0);
    Append(log, kSensor);
    f.probe.Follower()->PollNow();
    QCOMPARE(grew.count(), 1);
    QCOMPARE(grew.takeFirst(), (QList<QVariant>{quint64{2}, quint64{2}}));
  }

  // Following goes on watching the name: a log replaced by another file, emptied or deleted and written
  // again never ends it, no message box comes up, and a view at the newest frame stays there.
  void FollowingWatchesTheName_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("note");  // what the status line says meanwhile, empty for nothing
    QTest::addColumn<int>("frames");    // in the list once the file at the name has three frames
    QTest::newRow("replaced") << "replace" << "Another file took the log's name" << 7;
    QTest::newRow("emptied and refilled") << "truncate" << "The log was rewritten. It was loaded anew." << 4;
    QTest::newRow("refilled with a line that is no frame")
        << "truncate, junk" << "It was loaded anew. 1 of 5 lines is not a telemetry frame (line 1)." << 5;
    QTest::newRow("deleted and created again") << "delete" << "The log is there again" << 7;
  }
  void FollowingWatchesTheName() {
    QFETCH(QString, change);
    QFETCH(QString, note);
    QFETCH(int, frames);
    WindowFixture f;
    const QString log = f.WriteLog("pass.txt", QByteArray(kSensor) + kAnalog + kSensor);
    f.Open(log);
    f.Find<QAction>("FollowLog")->trigger();
    f.FrameList()->setCurrentIndex(2);  // at the newest frame
    const QByteArray next = QByteArray(kAnalog) + kSensor + kAnalog + kSensor;
    const QByteArray refill = change.endsWith("junk") ? "junk\r\n" + next : next;
    if (change == "replace") {
      const QString other = f.WriteLog("other.txt", next);
      QVERIFY(QFile::remove(log));
      QVERIFY(QFile::rename(other, log));
    } else if (change.startsWith("truncate")) {
      f.WriteLog("pass.txt", QByteArray());
    } else {
      QVERIFY(QFile::remove(log));
    }
    f.probe.Follower()->PollNow();
    QCoreApplication::processEvents();
    if (change != "replace") {
      // Waiting for bytes at the name, with the frames there still shown.
      QCOMPARE(f.FrameList()->count(), 3);
      if (change == "delete") QVERIFY2(f.probe.StatusText().contains("The log is gone"), qPrintable(f.probe.StatusText()));
      f.WriteLog("pass.txt", refill);
      f.probe.Follower()->PollNow();
    }
    QTRY_COMPARE(f.FrameList()->count(), frames);
    QVERIFY(f.probe.IsFollowing());
    QVERIFY(f.Find<QAction>("FollowLog")->isChecked());
    QCOMPARE(f.FrameList()->currentIndex(), frames - 1);
    QCOMPARE(f.Text("Text2"), QStringLiteral("#%1/%1").arg(frames));
    QCOMPARE(f.Chart()->Marker(), std::optional<double>(frames));
    QVERIFY2(f.probe.StatusText().contains(note), qPrintable(f.probe.StatusText()));
    QCOMPARE(f.messages.warnings, QStringList());
    QCOMPARE(f.messages.information, QStringList());
  }

  void SeveralLogsShowAsOne() {
    WindowFixture f;
    const QString north = f.WriteLog("north.txt", Timed(0, kSensor) + Timed(60, kAnalog));
    const QString south = f.WriteLog("south.txt", Timed(30, kSensor) + Timed(60, kAnalog));
    f.dialog.answers = {north, south};
    f.window.OpenCommand();
    QCOMPARE(f.messages.warnings, QStringList());
    // In order of reception time, the frame both heard once.
    QCOMPARE(f.FrameList()->count(), 3);
    QCOMPARE(f.Text("Text3_1"), north);
    QCOMPARE(f.Find<QLineEdit>("Text3_1")->toolTip(), north + QStringLiteral("\n") + south);
    f.FrameList()->setCurrentIndex(1);
    QCOMPARE(f.Text("Text3_1"), south);
    QVERIFY(!f.Find<QAction>("FollowLog")->isEnabled());
    QVERIFY(QFileInfo::exists(f.dir.filePath("north.tlm")));
    QVERIFY(QFileInfo::exists(f.dir.filePath("south.tlm")));
    f.window.ShowInfo();
    QCOMPARE(f.probe.Info()->findChild<QLineEdit*>(QStringLiteral("Text2"))->text(), QStringLiteral("2 Sensor/Temp Frames"));
    QVERIFY(f.probe.Info()->findChild<QLabel*>(QStringLiteral("Label9"))->text().endsWith(
        QStringLiteral(" 1 frame heard twice is counted once.")));
    f.probe.Info()->close();
    // The CSV says which log each frame is from.
    f.dialog.save_answer = f.dir.filePath("all.csv");
    f.Find<QAction>("ExportCsv")->trigger();
    QFile csv(f.dialog.save_answer);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QVERIFY(lines[0].startsWith("log,frame,kind,"));
    QVERIFY(lines[2].startsWith(south.toUtf8() + ",2,sensor,"));
    // Reload reads them all again.
    f.Find<QAction>("Reload")->trigger();
    QCOMPARE(f.FrameList()->count(), 3);
  }
};

}  // namespace nevo::test

QTEST_MAIN(nevo::test::FollowTest)
#include "follow_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// View, Frame Table: the frames as rows, filtered, sorted, chosen in step
// with the main window, copied as CSV, and growing with a followed log.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include "tests/support/sample_lines.h"
#include "tests/ui/fakes.h"
#include "ui/follow_command.h"
#include "ui/frame_table_model.h"
#include "ui/frame_table_window.h"

namespace nevo::test {

namespace {

// Sensor frames at 12:00:00, 12:01:00, ... with a temperature 1 of 20 + i,
// and an analog frame after every second one.
QByteArray Log(int sensors, int first_minute = 0) {
  QByteArray log;
  for (int i = 0; i < sensors; ++i) {
    std::string line(kSensorLine);
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", (20 + first_minute + i) * 256);
    line.replace(12, 4, hex);  // temperature 1, in 256ths of a degree
    const int minute = first_minute + i;
    log += QByteArray("200805131") + QByteArray::number(2 + minute / 60) + (minute % 60 < 10 ? "0" : "") +
           QByteArray::number(minute % 60) + "00:" + QByteArray::fromStdString(line) + "\r\n";
    if (i % 2 == 1) log += QByteArray("200805131") + QByteArray::number(2 + minute / 60) + (minute % 60 < 10 ? "0" : "") + QByteArray::number(minute % 60) + "30:" + kAnalog;
  }
  return log;
}

QStringList Column(const QTableView* table, int column) {
  QStringList cells;
  for (int row = 0; row < table->model()->rowCount(); ++row) cells << table->model()->index(row, column).data().toString();
  return cells;
}

}  // namespace

class FrameTableTest : public QObject {
  Q_OBJECT

 private slots:
  void RowsFilterSortAndFollowTheWindow() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", Log(4)));  // frames: S S A S S A
    f.Find<QAction>("ShowFrameTable")->trigger();
    auto* window = f.Find<FrameTableWindow>("FrameTable");
    QVERIFY(window != nullptr && window->isVisible());
    QTableView* table = window->Table();
    QCOMPARE(Column(table, FrameTableModel::kFrame), (QStringList{"1", "2", "3", "4", "5", "6"}));
    QCOMPARE(Column(table, FrameTableModel::kKind),
             (QStringList{"sensor", "sensor", "analog", "sensor", "sensor", "analog"}));
    QCOMPARE(Column(table, FrameTableModel::kReceived)[2], QStringLiteral("2008-05-13 12:01:30"));
    const int temp1 = FrameTableModel::kFirstChannel + 6;
    QCOMPARE(Column(table, temp1), (QStringList{"20.0", "21.0", "", "22.0", "23.0", ""}));

    // Sorted by a channel, high first: frames without it go last.
    table->sortByColumn(temp1, Qt::DescendingOrder);
    QCOMPARE(Column(table, FrameTableModel::kFrame), (QStringList{"5", "4", "2", "1", "3", "6"}));
    // A row chosen shows its frame; the frame shown chooses its row.
    table->selectionModel()->setCurrentIndex(table->model()->index(1, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(f.FrameList()->currentIndex(), 3);
    f.FrameList()->setCurrentIndex(0);
    QCOMPARE(table->currentIndex().row(), 3);

    // Filters: a kind, a time span; a time that cannot be read is said in place.
    auto* kinds = window->findChild<QComboBox*>(QStringLiteral("FrameTableKinds"));
    kinds->setCurrentIndex(2);
    QCOMPARE(Column(table, FrameTableModel::kFrame), (QStringList{"3", "6"}));
    kinds->setCurrentIndex(0);
    auto* from = window->findChild<QLineEdit*>(QStringLiteral("FrameTableFrom"));
    from->setText(QStringLiteral("2008-05-13 12:01:30"));
    emit from->editingFinished();
    QCOMPARE(table->model()->rowCount(), 4);
    auto* count = window->findChild<QLabel*>(QStringLiteral("FrameTableCount"));
    QCOMPARE(count->text(), QStringLiteral("4 of 6 frames"));
    from->setText(QStringLiteral("soon"));
    emit from->editingFinished();
    QVERIFY2(count->text().startsWith(QStringLiteral("'soon' is no time")), qPrintable(count->text()));
    QCOMPARE(f.messages.warnings.size() + f.messages.information.size(), 0);
    from->clear();
    emit from->editingFinished();

    // Copy: the chosen rows as CSV, under the export's header.
    table->sortByColumn(FrameTableModel::kFrame, Qt::AscendingOrder);
    table->selectRow(1);
    table->selectionModel()->select(table->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QStringList csv = window->SelectedCsv().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(csv.size(), 3);
    QVERIFY(csv[0].startsWith(QStringLiteral("frame,kind,prefix,")));
    QVERIFY(csv[1].startsWith(QStringLiteral("2,sensor,")));
    QVERIFY(csv[2].startsWith(QStringLiteral("3,analog,")));

    // A followed log's new frames join at the end.
    const QString log = f.dir.filePath(QStringLiteral("pass.txt"));
    f.Find<QAction>("FollowLog")->trigger();
    QFile file(log);
    QVERIFY(file.open(QIODevice::Append));
    file.write(Log(2, 10));
    file.close();
    f.probe.Follower()->PollNow();
    QCOMPARE(table->model()->rowCount(), 9);
    QCOMPARE(count->text(), QStringLiteral("9 of 9 frames"));
  }
};

}  // namespace nevo::test

QTEST_MAIN(nevo::test::FrameTableTest)
#include "frame_table_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Limits in the window: the value boxes, the Alarms list, the desktop
// notice while a log grows, the file and the editor.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

#include "tests/support/sample_lines.h"
#include "tests/ui/fakes.h"
#include "ui/alarms_model.h"
#include "ui/follow_command.h"
#include "ui/channel_chart.h"
#include "ui/limits_dialog.h"

namespace nevo::test {

namespace {

constexpr int kBattery = 14;

// kAnalogLine with another raw Battery Input reading (four hex digits).
QByteArray AnalogWithBattery(const char* hex) {
  std::string line(kAnalogLine);
  line.replace(15, 4, hex);
  return CrLfLine(line);
}

void Append(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::Append));
  file.write(bytes);
}

QString WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  return path;
}

}  // namespace

class LimitsTest : public QObject {
  Q_OBJECT

 private slots:
  // Limits from a file colour the boxes of the frame shown and mark them
  // with a triangle and words, list each violation in Alarms (a click shows
  // its frame), reach the chart, and are kept for the next start.
  void LimitsShowAndAreKept() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", "20080513120000:" + kSensor + "20080513120030:" + kAnalog + "20080513120100:" +
                                      AnalogWithBattery("0100") + "20080513120130:" + kAnalog));
    f.FrameList()->setCurrentIndex(1);
    QLineEdit* battery = f.Find<QLineEdit>("Text1_14");
    const QString value = battery->text();  // 0200 decoded
    const QColor plain = battery->palette().color(QPalette::Base);
    // A red high just under it, a yellow low above the other frame's value.
    const QString limits = WriteFile(f.dir.filePath(QStringLiteral("mission.toml")),
                                     "[\"Battery Input\"]\nred_high = " + QByteArray::number(value.toDouble() - 0.25) +
                                         "\nyellow_low = " + QByteArray::number(value.toDouble() - 0.5) + "\n");
    f.dialog.answer = limits;
    f.Find<QAction>("LoadLimits")->trigger();
    QCOMPARE(f.messages.warnings, QStringList());

    QCOMPARE(battery->text(), value);  // the value itself never changes
    QVERIFY(battery->palette().color(QPalette::Base) != plain);
    auto* mark = f.Find<QLabel>("LimitMark_14");
    QVERIFY(mark->isVisibleTo(f.Find<QWidget>("ChannelPanel")));
    QCOMPARE(mark->text(), QStringLiteral("\u25B2"));
    QVERIFY2(battery->toolTip().startsWith(QStringLiteral("above red high ")), qPrintable(battery->toolTip()));
    // A sensor frame does not carry the channel: no mark.
    f.FrameList()->setCurrentIndex(0);
    QVERIFY(!mark->isVisibleTo(f.Find<QWidget>("ChannelPanel")));
    QCOMPARE(battery->palette().color(QPalette::Base), plain);

    // Alarms: frame 2 red, frame 3 yellow low, frame 4 red again.
    auto* list = f.Find<QTableView>("AlarmsList");
    QVERIFY(list != nullptr);
    const QAbstractItemModel& rows = *list->model();
    QCOMPARE(rows.rowCount(), 3);
    const auto cell = [&](int row, int column) { return rows.index(row, column).data().toString(); };
    QCOMPARE(cell(0, AlarmsModel::kFrame), QStringLiteral("2"));
    QCOMPARE(cell(0, AlarmsModel::kReceived), QStringLiteral("2008-05-13 12:00:30"));
    QCOMPARE(cell(0, AlarmsModel::kChannel), QStringLiteral("Battery Input"));
    QCOMPARE(cell(0, AlarmsModel::kValue), value + QStringLiteral(" V"));
    QVERIFY(cell(0, AlarmsModel::kState).startsWith(QStringLiteral("above red high ")));
    QVERIFY(cell(1, AlarmsModel::kState).startsWith(QStringLiteral("below yellow low ")));
    QCOMPARE(cell(2, AlarmsModel::kFrame), QStringLiteral("4"));
    list->clicked(rows.index(1, AlarmsModel::kState));
    QCOMPARE(f.FrameList()->currentIndex(), 2);
    QCOMPARE(f.Chart()->ChartLimits()[kBattery]->red_high, value.toDouble() - 0.25);

    // Kept beside the settings: the next window starts with them.
    QVERIFY(QFile::exists(f.dir.filePath(QStringLiteral("limits.toml"))));
    Pass state;
    MainWindow again(state, {f.dialog, f.messages, f.shell, &f.settings});
    QCOMPARE(again.findChild<ChannelChart*>(QStringLiteral("MSChart1"))->ChartLimits()[kBattery]->red_high,
             value.toDouble() - 0.25);
    QCOMPARE(f.messages.warnings, QStringList());
  }

  // The chart marks a point beyond a limit just above it, in the limit's colour.
  void TheChartMarksPointsBeyond() {
    WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QByteArray log;
    for (int i = 0; i < 40; ++i) log += kSensor;  // sun sensor 1 reads 100 throughout
    f.Open(f.WriteLog("pass.txt", log));
    f.dialog.answer = WriteFile(f.dir.filePath(QStringLiteral("sun.toml")), "[\"Sun Sensor 1 (+Z)\"]\nred_high = 50\n");
    f.Find<QAction>("LoadLimits")->trigger();
    ChannelChart* chart = f.Chart();
    const QImage image = chart->grab().toImage();
    const ChartPoint point = chart->Series().front().points[20];
    const QPoint at = chart->PixelOf(0, point).toPoint();
    // The triangle stands 4 to 11 pixels over the point.
    const QColor mark = image.pixelColor(at + QPoint(0, -8));
    QVERIFY2(mark.red() > 150 && mark.green() < 80 && mark.blue() < 80, qPrintable(mark.name()));
  }

  // A file that names what is not there is refused with its line; the
  // limits in use, and the file kept, stay as they were.
  void ABadFileIsRefused() {
    WindowFixture f;
    f.dialog.answer = WriteFile(f.dir.filePath(QStringLiteral("good.toml")), "[\"Current\"]\nred_high = 500\n");
    f.Find<QAction>("LoadLimits")->trigger();
    QFile kept(f.dir.filePath(QStringLiteral("limits.toml")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray before = kept.readAll();
    kept.close();
    f.dialog.answer = WriteFile(f.dir.filePath(QStringLiteral("bad.toml")), "[\"Current\"]\nred_high = 500\n\n[\"Batery Input\"]\n");
    f.Find<QAction>("LoadLimits")->trigger();
    QCOMPARE(f.messages.warnings.size(), 1);
    QCOMPARE(f.messages.warnings[0], f.dialog.answer +
                                         QStringLiteral(", line 4: no channel is named \"Batery Input\".\n\n"
                                                        "The limits in use stay as they were."));
    QCOMPARE(f.Chart()->ChartLimits()[19]->red_high, 500.0);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), before);
  }

  // While a followed log grows, a red violation is said on the desktop once
  // until it clears; a load's own violations are not.
  void ARedViolationIsSaidOnceWhileFollowing() {
    WindowFixture f;
    const QString log = f.WriteLog("pass.txt", "20080513120000:" + AnalogWithBattery("7000"));
    f.dialog.answer = WriteFile(f.dir.filePath(QStringLiteral("red.toml")), "[\"Battery Input\"]\nred_high = 100\n");
    f.Find<QAction>("LoadLimits")->trigger();
    f.Open(log);
    f.Find<QAction>("FollowLog")->trigger();
    QCOMPARE(f.notices, QStringList());
    Append(log, "20080513120030:" + AnalogWithBattery("0100"));  // back within
    f.probe.Follower()->PollNow();
    Append(log, "20080513120100:" + AnalogWithBattery("7000") + "20080513120130:" + AnalogWithBattery("7100"));
    f.probe.Follower()->PollNow();
    QCOMPARE(f.notices.size(), 1);
    QVERIFY2(f.notices[0].startsWith(QStringLiteral("A red limit was passed: Frame 3, 2008-05-13 12:01:00 UTC: "
                                                    "Battery Input ")),
             qPrintable(f.notices[0]));
    QVERIFY(f.notices[0].endsWith(QStringLiteral(" V above red high 100")));
    Append(log, "20080513120200:" + AnalogWithBattery("0100") + "20080513120230:" + AnalogWithBattery("7000"));
    f.probe.Follower()->PollNow();
    QCOMPARE(f.notices.size(), 2);
  }

  // The editor takes numbers with a decimal point, and the file's rules.
  void TheEditorChecksItsCells() {
    Limits limits;
    limits[kBattery] = ChannelLimits{3.3, std::nullopt, std::nullopt, 5.5, 2};
    LimitsDialog dialog(nullptr, limits);
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("LimitsTable"));
    QCOMPARE(table->item(kBattery, LimitsDialog::kRedHigh)->text(), QStringLiteral("5.5"));
    QCOMPARE(table->item(kBattery, LimitsDialog::kPersistence)->text(), QStringLiteral("2"));
    struct Case {
      int column;
      const char* text;
      const char* why;  // empty: taken
    };
    const Case cases[] = {
        {LimitsDialog::kYellowHigh, "5,2", "Battery Input, yellow high: '5,2' is not a number (write 5.5, not 5,5)."},
        {LimitsDialog::kYellowHigh, "5.6",
         "The limits of \"Battery Input\" are out of order: yellow_high 5.6 is above red_high 5.5."},
        {LimitsDialog::kPersistence, "0", "Battery Input, persistence: a whole number of frames from 1 to 100000."},
        {LimitsDialog::kYellowHigh, " 5.2 ", ""},
    };
    for (const Case& c : cases) {
      table->item(kBattery, LimitsDialog::kYellowHigh)->setText(QString());
      table->item(kBattery, LimitsDialog::kPersistence)->setText(QStringLiteral("2"));
      table->item(kBattery, c.column)->setText(QString::fromUtf8(c.text));
      QString why;
      const std::optional<Limits> chosen = dialog.Choice(why);
      QCOMPARE(why, QString::fromUtf8(c.why));
      QCOMPARE(chosen.has_value(), *c.why == '\0');
    }
    QString why;
    QCOMPARE((*dialog.Choice(why))[kBattery]->yellow_high, 5.2);
  }
};

}  // namespace nevo::test

QTEST_MAIN(nevo::test::LimitsTest)
#include "limits_test.moc"

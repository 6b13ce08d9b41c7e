// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QtTest>

#include "tests/ui/fakes.h"
#include "ui/info_dialog.h"
#include "ui/maker_details.h"

namespace nevo::test {

namespace {
// Both helpers find a child by object name and read its text without a null check, so the name
// must exist in the dialog.
QString Box(InfoDialog* info, const char* name) { return info->findChild<QLineEdit*>(name)->text(); }
QString Caption(InfoDialog* info, const char* name) { return info->findChild<QLabel*>(name)->text(); }

}  // namespace

class InfoDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // With nothing loaded, the dialog opens at 411 by 246 with no minimise or maximise button. It is
  // neither modal nor owned by the main window.
  void BeforeAnyLoad() {
    WindowFixture f;
    f.window.ShowInfo();
    InfoDialog* info = f.probe.Info();
    QCOMPARE(info->windowTitle(), QStringLiteral(" Info"));
    QCOMPARE(info->size(), QSize(411, 246));
    QVERIFY(!(info->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(info->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!info->isModal());
    QCOMPARE(info->parent(), nullptr);
    QCOMPARE(Caption(info, "Label1"), QStringLiteral("Nevo Telemetry Decoder"));
    QCOMPARE(Caption(info, "Label2"), QStringLiteral("Version 1.9    (13.05.2008)"));
    QCOMPARE(Caption(info, "Label6"), QStringLiteral("Homepage:"));
    QCOMPARE(Caption(info, "Label7"), QStringLiteral("e-mail:"));
    QCOMPARE(Caption(info, "Label9"), QString());
    // With nothing loaded, the analog box has a count of 0, but the sensor box has no number
    // before its words, hence the leading space.
    QCOMPARE(Box(info, "Text1"), QStringLiteral("0 Analog Frames"));
    QCOMPARE(Box(info, "Text2"), QStringLiteral(" Sensor/Temp Frames"));
    QVERIFY(info->findChild<QLineEdit*>("Text1")->isReadOnly());
    // Label9, the note about the last load, is empty here yet keeps its fixed place under Frame1's
    // contents.
    QCOMPARE(info->findChild<QWidget*>("Label9")->geometry(), QRect(8, 208, 393, 33));
    QCOMPARE(info->findChild<QWidget*>("Label2")->parent()->objectName(), QStringLiteral("Frame1"));
    info->close();
  }

  // Forty rounds of sensor, sensor, analog give 40 analog and 80 sensor frames, which is the pair
  // of counts checked below.
  void CountsAndNoteOfTheLastLoad() {
    WindowFixture f;
    QByteArray log;
    for (int i = 0; i < 40; ++i) log += QByteArray(kSensor) + kSensor + kAnalog;
    f.Open(f.WriteLog("pass.txt", log));
    f.window.ShowInfo();
    InfoDialog* info = f.probe.Info();
    QCOMPARE(Box(info, "Text1"), QStringLiteral("40 Analog Frames"));
    QCOMPARE(Box(info, "Text2"), QStringLiteral("80 Sensor/Temp Frames"));
    QVERIFY(Caption(info, "Label9").endsWith(QStringLiteral("values is 400. Sensor 1 can supply wrong data.")));

    // Open while loading again: the old texts stay until the dialog is reopened.
    f.Open(f.WriteLog("other.txt", QByteArray(kAnalog)));
    // Asking again while the dialog is open returns the same dialog, which still shows the counts
    // of the earlier load.
    f.window.ShowInfo();
    QCOMPARE(f.probe.Info(), info);
    QCOMPARE(Box(info, "Text1"), QStringLiteral("40 Analog Frames"));
    info->close();
    // Delivering the pending deferred deletions removes the closed dialog, so the next ShowInfo
    // builds a new one with other.txt's counts of 1 analog and 0 sensor frames.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.window.ShowInfo();
    QCOMPARE(Box(f.probe.Info(), "Text1"), QStringLiteral("1 Analog Frames"));
    QCOMPARE(Box(f.probe.Info(), "Text2"), QStringLiteral("0 Sensor/Temp Frames"));
    f.probe.Info()->close();
  }

  // Clicking Label4 and Label5 opens, in that order, the maker's web address and a mailto: link to
  // the maker's e-mail through the fake shell.
  void LinksGoToTheDesktop() {
    WindowFixture f;
    f.window.ShowInfo();
    InfoDialog* info = f.probe.Info();
    QTest::mouseClick(info->findChild<QLabel*>("Label4"), Qt::LeftButton);
    QTest::mouseClick(info->findChild<QLabel*>("Label5"), Qt::LeftButton);
    QCOMPARE(f.shell.opened, (QStringList{QString::fromUtf8(kMakerWebAddress),
                                          QStringLiteral("mailto:") + QString::fromUtf8(kMakerEmailAddress)}));
    f.shell.opened.clear();
    // OpenLink trims the spaces around an address before handing it to the shell, and no message
    // comes up when opening succeeds.
    info->OpenLink(QStringLiteral("  https://example.org/  "));
    QCOMPARE(f.shell.opened, QStringList{QStringLiteral("https://example.org/")});
    QCOMPARE(f.messages.information, QStringList());

    // Where nothing opens it, the address is shown for copying.
    f.shell.succeed = false;
    // With the shell failing to open anything, SendMail shows exactly one information message, and
    // that message ends with the trimmed address.
    info->SendMail(QStringLiteral(" someone@example.org "));
    QCOMPARE(f.messages.information.size(), 1);
    QVERIFY(f.messages.information[0].endsWith(QStringLiteral("someone@example.org")));
    info->close();
  }
};

}  // namespace nevo::test

QTEST_MAIN(nevo::test::InfoDialogTest)
#include "info_dialog_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// File, Receive Live: a radio modem's frames grow the frame list and the
// chart as they arrive, and the status line says whether the window
// receives or waits for the modem.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "telemetry/ax25_packet.h"
#include "telemetry/kiss_decoder.h"
#include "tests/support/sample_lines.h"
#include "tests/ui/fakes.h"
#include "ui/channel_chart.h"
#include "ui/receive_live_dialog.h"

namespace nevo::test {

class LiveReceptionTest : public QObject {
  Q_OBJECT

 private slots:
  void FramesFromAModemGrowTheView() {
    WindowFixture f;
    // A free port, with no modem on it yet.
    QTcpServer modem;
    QVERIFY(modem.listen(QHostAddress::LocalHost));
    const quint16 port = modem.serverPort();
    modem.close();

    LiveChoice choice;
    choice.settings.address.host = "127.0.0.1";
    choice.settings.address.port = port;
    choice.log = f.WriteLog("station.txt", QByteArray());
    choice.daily = false;
    QVERIFY(f.window.StartReceiving(choice));
    QVERIFY(f.window.IsReceiving());
    QVERIFY(f.Find<QAction>("ReceiveLive")->isChecked());
    QVERIFY(!f.Find<QAction>("FollowLog")->isEnabled());
    const QString where = QStringLiteral("127.0.0.1:") + QString::number(port);
    QTRY_VERIFY_WITH_TIMEOUT(f.window.StatusText().startsWith(QStringLiteral("Waiting for the modem at ") + where), 3000);
    QCOMPARE(f.messages.warnings.size() + f.messages.information.size(), 0);  // an empty station log is no problem

    // The modem comes; the window connects at its next try.
    QVERIFY(modem.listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY_WITH_TIMEOUT(modem.hasPendingConnections() || modem.waitForNewConnection(100), 5000);
    QTcpSocket* link = modem.nextPendingConnection();
    QVERIFY(link != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(f.window.StatusText(), QStringLiteral("Receiving from ") + where + QStringLiteral(": 0 frames"), 3000);

    const auto send = [&](std::string_view line) {
      link->write(QByteArray::fromStdString(KissDecoder::Encode(Ax25UiFrame("NEVO1", "APRS", {}, std::string(line) + "\r\n"))));
      link->flush();
    };
    send(kSensorLine);
    QTRY_COMPARE_WITH_TIMEOUT(f.FrameList()->count(), 1, 3000);
    send(kAnalogLine);
    send(kSensorLine);
    QTRY_COMPARE_WITH_TIMEOUT(f.FrameList()->count(), 3, 3000);
    for (int n = 4; n <= 6; ++n) {
      send(kSensorLine);
      QTRY_COMPARE_WITH_TIMEOUT(f.FrameList()->count(), n, 3000);
    }
    QCOMPARE(f.FrameList()->currentIndex(), 5);  // the view at the newest frame moves on
    QCOMPARE(f.ChartPointCount(), std::size_t{5});
    // The chart of a log received from empty shows every frame, not the first one's range.
    const auto [first, last] = f.Find<ChannelChart>("MSChart1")->VisibleRange();
    QVERIFY2(first <= 1 && last >= 6, qPrintable(QString::number(first) + QStringLiteral("..") + QString::number(last)));
    QVERIFY(f.window.StatusText().startsWith(QStringLiteral("Receiving from ") + where + QStringLiteral(": 6 frames, last at ")));
    QFile station(choice.log);
    QVERIFY(station.open(QIODevice::ReadOnly));
    QCOMPARE(station.readAll().count('\n'), 6);

    // The modem goes away: the window says so and waits.
    link->close();
    QTRY_VERIFY_WITH_TIMEOUT(f.window.StatusText().startsWith(QStringLiteral("The modem at ") + where + QStringLiteral(" closed")), 3000);
    f.Find<QAction>("ReceiveLive")->trigger();
    QVERIFY(!f.window.IsReceiving());
    QCOMPARE(f.window.StatusText(), QString());
  }

  // A modem that takes no connection (its queue of connections is full)
  // keeps the connection under way: the window goes on meanwhile, saying
  // so, and gives up after a while to try again; it can be closed at once.
  void AConnectionUnderWayNeverHoldsTheWindow() {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(server, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(server, 0) == 0);
    QVERIFY(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    // Connections the modem never accepts fill its queue.
    std::vector<int> queued;
    for (int i = 0; i < 3; ++i) {
      queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      (void)::connect(queued.back(), reinterpret_cast<sockaddr*>(&address), length);
    }

    WindowFixture f;
    LiveChoice choice;
    choice.settings.address.host = "127.0.0.1";
    choice.settings.address.port = ntohs(address.sin_port);
    choice.log = f.WriteLog("station.txt", QByteArray());
    choice.daily = false;
    QVERIFY(f.window.StartReceiving(choice));
    const QString where = QStringLiteral("127.0.0.1:") + QString::number(choice.settings.address.port);
    QCOMPARE(f.window.StatusText(), QStringLiteral("Connecting to the modem at ") + where);
    QTRY_VERIFY_WITH_TIMEOUT(
        f.window.StatusText().startsWith(QStringLiteral("Waiting for the modem at ") + where + QStringLiteral(" (Connection timed out)")),
        5000);
    f.window.close();
    QVERIFY(!f.window.IsReceiving());
    for (const int fd : queued) ::close(fd);
    ::close(server);
  }
};

}  // namespace nevo::test

QTEST_MAIN(nevo::test::LiveReceptionTest)
#include "live_reception_test.moc"

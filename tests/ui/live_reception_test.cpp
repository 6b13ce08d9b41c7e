// SPDX-License-Identifier: GPL-3.0-or-later
// File, Receive Live: a radio modem's frames grow the frame list and the
// chart as they arrive, and the status line says whether the window
// receives or waits for the modem.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QStatusBar>
#include <QTcpSocket>
#include <QtTest>

#include "telemetry/archive/archive_target.h"
#include "telemetry/live/ax25_packet.h"
#include "telemetry/channel_table.h"
#include "telemetry/load/log_decoder.h"
#include "telemetry/live/kiss_decoder.h"
#include "telemetry/live/packet_source.h"
#include "telemetry/live/receiver_lock.h"
#include "telemetry/forward/sids_form.h"
#include "tests/support/sample_lines.h"
#include "tests/support/sids_server.h"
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
    QVERIFY(f.probe.IsReceiving());
    QVERIFY(f.Find<QAction>("ReceiveLive")->isChecked());
    QVERIFY(!f.Find<QAction>("FollowLog")->isEnabled());
    const QString where = QStringLiteral("127.0.0.1:") + QString::number(port);
    QTRY_VERIFY_WITH_TIMEOUT(f.probe.StatusText().startsWith(QStringLiteral("Waiting for the modem at ") + where), 3000);
    QCOMPARE(f.messages.warnings.size() + f.messages.information.size(), 0);  // an empty station log is no problem

    // The modem comes; the window connects at its next try.
    QVERIFY(modem.listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY_WITH_TIMEOUT(modem.hasPendingConnections() || modem.waitForNewConnection(100), 5000);
    QTcpSocket* link = modem.nextPendingConnection();
    QVERIFY(link != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(f.probe.StatusText(), QStringLiteral("Receiving from ") + where + QStringLiteral(": 0 frames"), 3000);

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
    QVERIFY(f.probe.StatusText().startsWith(QStringLiteral("Receiving from ") + where + QStringLiteral(": 6 frames, last at ")));
    QFile station(choice.log);
    QVERIFY(station.open(QIODevice::ReadOnly));
    QCOMPARE(station.readAll().count('\n'), 6);

    // The modem goes away: the window says so and waits.
    link->close();
    QTRY_VERIFY_WITH_TIMEOUT(f.probe.StatusText().startsWith(QStringLiteral("The modem at ") + where + QStringLiteral(" closed")), 3000);
    // The frames received so far are still said while the modem is away.
    QVERIFY2(f.probe.StatusText().contains(QStringLiteral("; 6 frames received so far")), qPrintable(f.probe.StatusText()));
    f.Find<QAction>("ReceiveLive")->trigger();
    QVERIFY(!f.probe.IsReceiving());
    QCOMPARE(f.probe.StatusText(), QString());
    // Stopping says what the session did; its station log joins Recent Logs.
    QCOMPARE(f.window.statusBar()->currentMessage(),
             QStringLiteral("Received 6 frames from ") + where + QStringLiteral(" into ") + choice.log);
    QVERIFY(f.settings.value(QStringLiteral("recent/logs")).toStringList().contains(choice.log));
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
    QCOMPARE(f.probe.StatusText(), QStringLiteral("Connecting to the modem at ") + where);
    QTRY_VERIFY_WITH_TIMEOUT(
        f.probe.StatusText().startsWith(QStringLiteral("Waiting for the modem at ") + where + QStringLiteral(" (Connection timed out)")),
        5000);
    f.window.close();
    QVERIFY(!f.probe.IsReceiving());
    for (const int fd : queued) ::close(fd);
    ::close(server);
  }

  // A new UTC day begins a new station log, which the window shows; the
  // old day's log is read to its end first, so its report has every frame.
  // A station log that cannot be written keeps its frames until it can.
  void MidnightAndAStationLogThatCannotBeWritten() {
    std::time_t now = 1797206398;  // 2026-12-13 23:59:58 UTC
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    FakeFileDialog dialog;
    FakeMessageBox messages;
    FakeShell shell;
    Pass state;
    MainWindow window(state, {dialog, messages, shell, &settings, [&] { return now; }});
    MainWindowProbe probe(window);
    QTcpServer modem;
    QVERIFY(modem.listen(QHostAddress::LocalHost));
    LiveChoice choice;
    choice.settings.address.host = "127.0.0.1";
    choice.settings.address.port = modem.serverPort();
    const QString folder = dir.filePath(QStringLiteral("station"));
    QVERIFY(QDir().mkpath(folder));
    choice.log = folder;
    choice.daily = true;
    QVERIFY(window.StartReceiving(choice));
    QTRY_VERIFY_WITH_TIMEOUT(modem.hasPendingConnections() || modem.waitForNewConnection(100), 5000);
    QTcpSocket* link = modem.nextPendingConnection();
    QVERIFY(link != nullptr);
    const QString old_day = folder + QStringLiteral("/nevo-20261213.txt");
    const QString new_day = folder + QStringLiteral("/nevo-20261214.txt");
    const auto lines = [](const QString& path) {
      QFile file(path);
      return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : -1;
    };
    const auto send = [&](std::string_view line) {
      link->write(QByteArray::fromStdString(KissDecoder::Encode(Ax25UiFrame("NEVO1", "APRS", {}, std::string(line)))));
      link->flush();
    };
    for (int i = 0; i < 3; ++i) send(kSensorLine);
    QTRY_COMPARE_WITH_TIMEOUT(lines(old_day), 3, 3000);
    // The last frame of the day is written, and the day ends before the
    // window's next look at its log.
    now += 2;
    send(kAnalogLine);
    QTRY_COMPARE_WITH_TIMEOUT(lines(new_day), 1, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(window.findChild<QLineEdit*>(QStringLiteral("Text3_1"))->text(), new_day, 3000);
    QCOMPARE(state.Frames.size(), std::size_t{1});
    Pass loaded;
    InitChannels(loaded.Channels);
    const QString one_shot = dir.filePath(QStringLiteral("one-shot.tlm"));
    LoadSettings load;
    load.report_path = QFile::encodeName(one_shot).toStdString();
    QVERIFY(LoadTelemetryFile(loaded, QFile::encodeName(old_day).toStdString(), load).report_written);
    QFile old_report(folder + QStringLiteral("/nevo-20261213.tlm"));
    QFile expected(one_shot);
    QVERIFY(old_report.open(QIODevice::ReadOnly) && expected.open(QIODevice::ReadOnly));
    QCOMPARE(old_report.readAll(), expected.readAll());

    // The folder goes away: frames wait, and the status line says so.
    QVERIFY(QDir().rename(folder, folder + QStringLiteral(".away")));
    send(kSensorLine);
    QTRY_VERIFY_WITH_TIMEOUT(probe.StatusText().contains(QStringLiteral("the station log cannot be written (")), 3000);
    QVERIFY2(probe.StatusText().endsWith(QStringLiteral("), 1 frame waits")), qPrintable(probe.StatusText()));
    QCOMPARE(messages.warnings.size(), 0);
    QVERIFY(probe.IsReceiving());
    QVERIFY(QDir().rename(folder + QStringLiteral(".away"), folder));
    now += 1;
    QTRY_COMPARE_WITH_TIMEOUT(lines(new_day), 2, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(state.Frames.size(), std::size_t{2}, 5000);
    QVERIFY2(!probe.StatusText().contains(QStringLiteral("cannot be written")), qPrintable(probe.StatusText()));
    window.close();
  }

  // The dialog reads its fields by the sources' table: each source's
  // default port and address form, and what the network needs.
  void TheDialogReadsItsFieldsBySource() {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    FakeFileDialog files;
    ReceiveLiveDialog dialog(nullptr, settings, files);
    struct Case {
      int source;  // in the dialog's order
      const char* address;
      const char* stations;
      const char* login;
      const char* why;  // empty: the choice is made
    };
    const Case cases[] = {
        {0, "localhost", "", "", ""},
        {0, "/dev/ttyUSB0", "", "", "The address names no host."},
        {0, "h:x", "", "", "The address 'x' is no port number."},
        {1, "ttyUSB0", "", "", "A serial line is a device such as /dev/ttyUSB0."},
        {1, "/dev/ttyUSB0", "NEVO1 nevo1-5", "", ""},
        {2, "rotate.example", "", "N0CALL", "The APRS network carries every station: name the stations to keep."},
        {2, "rotate.example", "nevo1", "no call!", "The login is no station call."},
        {2, "rotate.example", "nevo1,  OTHER-2", "n0call", ""},
    };
    for (const Case& c : cases) {
      dialog.findChild<QComboBox*>(QStringLiteral("LiveSource"))->setCurrentIndex(c.source);
      dialog.findChild<QLineEdit*>(QStringLiteral("LiveAddress"))->setText(QString::fromUtf8(c.address));
      dialog.findChild<QLineEdit*>(QStringLiteral("LiveStations"))->setText(QString::fromUtf8(c.stations));
      dialog.findChild<QLineEdit*>(QStringLiteral("LiveLogin"))->setText(QString::fromUtf8(c.login));
      dialog.findChild<QLineEdit*>(QStringLiteral("LiveLog"))->setText(dir.path());
      QString why;
      const std::optional<LiveChoice> choice = dialog.Choice(why);
      QCOMPARE(why, QString::fromUtf8(c.why));
      QCOMPARE(choice.has_value(), *c.why == '\0');
      if (!choice) continue;
      QCOMPARE(&choice->settings.Source(), PacketSources()[static_cast<std::size_t>(c.source)]);
    }
    // What the last case chose, as the session would use it.
    QString why;
    const LiveSettings chosen = dialog.Choice(why)->settings;
    QCOMPARE(chosen.address.Describe(), std::string("rotate.example:14580"));
    QCOMPARE(chosen.sources, (std::vector<std::string>{"NEVO1", "OTHER-2"}));
    QCOMPARE(chosen.login, std::string("N0CALL"));

    // The archive: none until chosen; a server's password is used, never kept.
    QVERIFY(dialog.Choice(why)->archive.isEmpty());
    auto* archive = dialog.findChild<QGroupBox*>(QStringLiteral("LiveArchive"));
    archive->setChecked(true);
    dialog.findChild<QRadioButton*>(QStringLiteral("ArchiveServer"))->setChecked(true);
    dialog.findChild<QLineEdit*>(QStringLiteral("ArchiveAddress"))
        ->setText(QStringLiteral("postgresql://station:secret@db.example.org/nevo"));
    dialog.findChild<QLineEdit*>(QStringLiteral("LiveStationCall"))->setText(QStringLiteral("no call!"));
    QVERIFY(!dialog.Choice(why));
    QCOMPARE(why, QStringLiteral("'NO CALL!' is no station call (CALL or CALL-SSID)."));
    dialog.findChild<QLineEdit*>(QStringLiteral("LiveStationCall"))->setText(QStringLiteral("dk0abc-10"));
    const LiveChoice with_archive = *dialog.Choice(why);
    QCOMPARE(with_archive.archive, QStringLiteral("postgresql://station:secret@db.example.org/nevo"));
    QCOMPARE(with_archive.station, QStringLiteral("DK0ABC-10"));
    QMetaObject::invokeMethod(&dialog, "accept");
    QCOMPARE(settings.value(QStringLiteral("live/archive")).toString(),
             QStringLiteral("postgresql://station@db.example.org/nevo"));
    ReceiveLiveDialog again(nullptr, settings, files);
    QVERIFY(again.findChild<QGroupBox*>(QStringLiteral("LiveArchive"))->isChecked());
    QCOMPARE(again.findChild<QLineEdit*>(QStringLiteral("LiveStationCall"))->text(), QStringLiteral("DK0ABC-10"));
  }

  // Each kept frame reaches the archive with its sender, from the station
  // log: an archive out of reach at first catches up once it is there, and
  // the status line says which it is.
  void FramesReachTheArchiveAndItCatchesUp() {
    WindowFixture f;
    QTcpServer modem;
    QVERIFY(modem.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    // The archive's folder is not there yet: the archive cannot be made.
    const QString folder = dir.filePath(QStringLiteral("later"));
    const QString target = folder + QStringLiteral("/archive.sqlite");
    LiveChoice choice;
    choice.settings.address.host = "127.0.0.1";
    choice.settings.address.port = modem.serverPort();
    choice.log = f.WriteLog("station.txt", QByteArray());
    choice.daily = false;
    choice.archive = target;
    choice.station = QStringLiteral("DK0ABC-10");
    QVERIFY(f.window.StartReceiving(choice));
    QTRY_VERIFY_WITH_TIMEOUT(modem.hasPendingConnections() || modem.waitForNewConnection(100), 5000);
    QTcpSocket* link = modem.nextPendingConnection();
    QVERIFY(link != nullptr);
    // Frames of other on-board times: each a frame of its own in the archive.
    const auto send = [&](int n) {
      const std::string line = "0001518" + std::to_string(n) + std::string(kSensorLine.substr(8));
      link->write(QByteArray::fromStdString(
          KissDecoder::Encode(Ax25UiFrame("NEVO1", "APRS", {"WIDE1-1"}, line + "\r\n"))));
      link->flush();
    };
    send(1);
    QTRY_COMPARE_WITH_TIMEOUT(f.FrameList()->count(), 1, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(f.probe.StatusText().contains(QStringLiteral("; the archive cannot be added to (")), 3000);
    QVERIFY2(f.probe.StatusText().endsWith(QStringLiteral("), it catches up from the station log later")),
             qPrintable(f.probe.StatusText()));
    QCOMPARE(f.messages.warnings.size(), 0);

    QVERIFY(QDir().mkpath(folder));
    send(2);
    QTRY_VERIFY_WITH_TIMEOUT(f.probe.StatusText().endsWith(QStringLiteral("; 2 added to the archive")), 5000);
    send(3);
    QTRY_VERIFY_WITH_TIMEOUT(f.probe.StatusText().endsWith(QStringLiteral("; 3 added to the archive")), 3000);
    // Stopping adds what the station wrote last.
    send(4);
    QTRY_COMPARE_WITH_TIMEOUT(f.FrameList()->count(), 4, 3000);
    f.Find<QAction>("ReceiveLive")->trigger();
    QVERIFY(!f.probe.IsReceiving());

    ChannelTable channels;
    InitChannels(channels);
    Problem problem;
    const std::unique_ptr<Archive> archive = OpenArchive(QFile::encodeName(target).toStdString(), channels, problem);
    QVERIFY(archive != nullptr);
    QCOMPARE(archive->Receptions(), std::uint64_t{4});
    std::vector<Reception> receptions;
    QVERIFY(!archive->ReceptionsOf(1, receptions));
    QCOMPARE(receptions.size(), std::size_t{1});
    QCOMPARE(receptions[0].station, std::string("DK0ABC-10"));
    QCOMPARE(receptions[0].source, std::string("NEVO1"));
    QCOMPARE(receptions[0].path, std::string("APRS,WIDE1-1"));
    QCOMPARE(receptions[0].origin, ReceptionOrigin::kModem);
  }

  // Sending on: what it needs is checked field by field, and what a server
  // took and what waits is on the status line.
  void FramesAreSentOnAndTheStatusLineSaysSo() {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    FakeFileDialog files;
    ReceiveLiveDialog dialog(nullptr, settings, files);
    dialog.findChild<QLineEdit*>(QStringLiteral("LiveAddress"))->setText(QStringLiteral("localhost"));
    dialog.findChild<QLineEdit*>(QStringLiteral("LiveLog"))->setText(dir.path());
    dialog.findChild<QGroupBox*>(QStringLiteral("LiveForward"))->setChecked(true);
    struct Case {
      const char* url;
      const char* call;
      const char* place;
      const char* norad;
      const char* why;
    };
    const Case cases[] = {
        {"db.example.org", "N0CALL", "JN49ar", "99999", "The SiDS server is an http:// or https:// address."},
        {"https://db.example.org/", "", "JN49ar", "99999", "Sending on needs your station's call, which the server credits."},
        {"https://db.example.org/", "N0CALL", "JN4", "99999",
         "Your station's place is a Maidenhead locator (JN49ar) or latitude and longitude in degrees (49.73, 8.96), "
         "north and east positive."},
        {"https://db.example.org/", "N0CALL", "91, 8", "99999",
         "Your station's place is a Maidenhead locator (JN49ar) or latitude and longitude in degrees (49.73, 8.96), "
         "north and east positive."},
        {"https://db.example.org/", "N0CALL", "49.73, -8.96", "",
         "The NORAD number is the satellite's catalogue number, such as 99999."},
        {"https://me:pw@db.example.org/", "N0CALL", "49.73, -8.96", "99999", ""},
    };
    QString why;
    for (const Case& c : cases) {
      dialog.findChild<QLineEdit*>(QStringLiteral("LiveForwardUrl"))->setText(QString::fromUtf8(c.url));
      dialog.findChild<QLineEdit*>(QStringLiteral("LiveStationCall"))->setText(QString::fromUtf8(c.call));
      dialog.findChild<QLineEdit*>(QStringLiteral("LivePlace"))->setText(QString::fromUtf8(c.place));
      dialog.findChild<QLineEdit*>(QStringLiteral("LiveNoradId"))->setText(QString::fromUtf8(c.norad));
      why.clear();
      QCOMPARE(dialog.Choice(why).has_value(), *c.why == '\0');
      QCOMPARE(why, QString::fromUtf8(c.why));
    }
    const ForwardSettings chosen = *dialog.Choice(why)->forward;
    QCOMPARE(chosen.station.longitude, -8.96);
    QCOMPARE(chosen.station.norad_id, 99999L);
    QMetaObject::invokeMethod(&dialog, "accept");
    QCOMPARE(settings.value(QStringLiteral("live/forward_url")).toString(), QStringLiteral("https://db.example.org/"));

    WindowFixture f;
    QTcpServer modem;
    QVERIFY(modem.listen(QHostAddress::LocalHost));
    // Busy for about four seconds (Retry-After: 1 each time), then taking.
    using Act = test::SidsServer::Act;
    test::SidsServer server({Act::kBusy, Act::kBusy, Act::kBusy, Act::kBusy});
    LiveChoice choice;
    choice.settings.address.host = "127.0.0.1";
    choice.settings.address.port = modem.serverPort();
    choice.log = f.WriteLog("station.txt", QByteArray());
    choice.daily = false;
    // The outbox is the chosen archive file's.
    choice.archive = dir.filePath(QStringLiteral("archive.sqlite"));
    choice.station = QStringLiteral("N0CALL-10");
    choice.forward = chosen;
    choice.forward->targets = {server.Url()};
    QVERIFY(f.window.StartReceiving(choice));
    QTRY_VERIFY_WITH_TIMEOUT(modem.hasPendingConnections() || modem.waitForNewConnection(100), 5000);
    QTcpSocket* link = modem.nextPendingConnection();
    QVERIFY(link != nullptr);
    const std::string frame = Ax25UiFrame("NEVO1", "APRS", {}, std::string(kSensorLine) + "\r\n");
    link->write(QByteArray::fromStdString(KissDecoder::Encode(frame)));
    link->flush();
    // Busy at first, said while it lasts; taken once its Retry-After has passed.
    QTRY_VERIFY_WITH_TIMEOUT(f.probe.StatusText().contains(QStringLiteral("; forwarded 0, queued 1 (")), 5000);
    QVERIFY2(f.probe.StatusText().contains(QStringLiteral("does not take frames now (HTTP 503: busy)")),
             qPrintable(f.probe.StatusText()));
    QTRY_VERIFY_WITH_TIMEOUT(f.probe.StatusText().endsWith(QStringLiteral("; forwarded 1, queued 0")), 20000);
    QCOMPARE(server.Taken(), std::vector<std::string>{UpperHex(frame)});
    f.Find<QAction>("ReceiveLive")->trigger();
    QVERIFY(!f.probe.IsReceiving());
  }

  // A folder another receiver writes to is refused, said once; receiving
  // starts once that one has let go.
  void ASecondReceiverOnAFolderIsRefused() {
    WindowFixture f;
    ReceiverLock held;
    QVERIFY(!held.Take(QFile::encodeName(f.dir.path()).toStdString()));
    LiveChoice choice;
    choice.settings.address.host = "127.0.0.1";
    choice.settings.address.port = 1;
    choice.log = f.dir.path();
    choice.daily = true;
    QVERIFY(!f.window.StartReceiving(choice));
    QCOMPARE(f.messages.warnings.size(), 1);
    QVERIFY2(f.messages.warnings[0].contains(QStringLiteral("another receiver adds to the station logs of this folder")),
             qPrintable(f.messages.warnings[0]));
    QVERIFY(!f.probe.IsReceiving());
    held.Release();
    QVERIFY(f.window.StartReceiving(choice));
    f.window.close();
  }

  // A network connection that brings nothing is left and made again.
  void ASilentServerIsLeft() {
    WindowFixture f;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    LiveChoice choice;
    choice.settings.address.host = "127.0.0.1";
    choice.settings.address.port = server.serverPort();
    choice.settings.source = &NetworkSource();
    choice.settings.sources = {"NEVO1"};
    choice.settings.network_idle_seconds = 1;
    choice.log = f.WriteLog("station.txt", QByteArray());
    choice.daily = false;
    QVERIFY(f.window.StartReceiving(choice));
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections() || server.waitForNewConnection(100), 5000);
    QTcpSocket* first = server.nextPendingConnection();
    QVERIFY(first != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(f.probe.StatusText().contains(QStringLiteral(" sent nothing for 1 s")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections() || server.waitForNewConnection(100), 5000);
    f.window.close();
  }
};

}  // namespace nevo::test

QTEST_MAIN(nevo::test::LiveReceptionTest)
#include "live_reception_test.moc"

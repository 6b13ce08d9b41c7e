// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/receive_live_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QVBoxLayout>

#include "telemetry/live/ax25_packet.h"
#include "telemetry/live/modem_link.h"
#include "telemetry/live/packet_source.h"
#include "ui/archive_choice.h"
#include "ui/archive_target_box.h"

namespace nevo {

namespace {
constexpr int kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
}  // namespace

ReceiveLiveDialog::ReceiveLiveDialog(QWidget* parent, QSettings& settings, FileDialog& files)
    : QDialog(parent), m_settings(settings) {
  setObjectName(QStringLiteral("ReceiveLive"));
  setWindowTitle(QStringLiteral("Receive Live"));
  m_kind = new QComboBox(this);
  m_kind->setObjectName(QStringLiteral("LiveSource"));
  // The sources in their table's order, which the remembered choice counts in.
  for (const PacketSource* source : PacketSources()) m_kind->addItem(QString::fromUtf8(source->Title()));
  m_address = new QLineEdit(this);
  m_address->setObjectName(QStringLiteral("LiveAddress"));
  m_baud = new QComboBox(this);
  m_baud->setObjectName(QStringLiteral("LiveBaud"));
  for (const int baud : kBauds) m_baud->addItem(QString::number(baud), baud);
  m_stations = new QLineEdit(this);
  m_stations->setObjectName(QStringLiteral("LiveStations"));
  m_stations->setPlaceholderText(QStringLiteral("every station (frames only)"));
  m_login = new QLineEdit(this);
  m_login->setObjectName(QStringLiteral("LiveLogin"));
  m_log = new QLineEdit(this);
  m_log->setObjectName(QStringLiteral("LiveLog"));
  m_daily = new QCheckBox(QStringLiteral("A new log nevo-YYYYMMDD.txt in this folder each UTC day"), this);
  m_daily->setObjectName(QStringLiteral("LiveDaily"));
  m_station = new QLineEdit(this);
  m_station->setObjectName(QStringLiteral("LiveStationCall"));
  m_station->setPlaceholderText(QStringLiteral("none"));
  m_station->setToolTip(QStringLiteral("The call of this receiving station, kept in the archive with each frame it hears"));
  m_archive = new ArchiveTargetBox(this, files, true);
  m_archive->setObjectName(QStringLiteral("LiveArchive"));
  m_archive->setTitle(QStringLiteral("Add each frame to an a&rchive too"));
  m_archive->setCheckable(true);
  m_problem = new QLabel(this);
  m_problem->setObjectName(QStringLiteral("LiveProblem"));
  m_problem->setWordWrap(true);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Source:"), m_kind);
  form->addRow(QStringLiteral("&Address:"), m_address);
  form->addRow(QStringLiteral("Serial &speed:"), m_baud);
  form->addRow(QStringLiteral("S&tations to keep:"), m_stations);
  form->addRow(QStringLiteral("Network &login:"), m_login);
  form->addRow(QStringLiteral("Station l&og:"), m_log);
  form->addRow(QString(), m_daily);
  form->addRow(QStringLiteral("Your station's &call:"), m_station);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Receive"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(m_archive);
  layout->addWidget(m_problem);
  layout->addWidget(buttons);

  m_kind->setCurrentIndex(m_settings.value(QStringLiteral("live/kind"), 0).toInt());
  m_address->setText(
      m_settings.value(QStringLiteral("live/address"), QString::fromUtf8(KissTcpSource().ExampleAddress())).toString());
  m_baud->setCurrentIndex(std::max(0, m_baud->findData(m_settings.value(QStringLiteral("live/baud"), 9600).toInt())));
  m_stations->setText(m_settings.value(QStringLiteral("live/stations")).toString());
  m_login->setText(m_settings.value(QStringLiteral("live/login"), QString::fromUtf8(kDefaultLogin)).toString());
  m_log->setText(m_settings.value(QStringLiteral("live/log"), QDir::homePath()).toString());
  m_daily->setChecked(m_settings.value(QStringLiteral("live/daily"), true).toBool());
  // The archive and call File, Add Logs to Archive chose last, until this
  // dialog chose its own.
  m_station->setText(m_settings.value(QStringLiteral("live/station"), m_settings.value(QStringLiteral("archive/station")))
                         .toString());
  const QString archive = m_settings.value(QStringLiteral("live/archive")).toString();
  m_archive->SetTarget(archive.isEmpty() ? m_settings.value(QStringLiteral("archive/target")).toString() : archive);
  m_archive->setChecked(!archive.isEmpty());
  connect(m_kind, &QComboBox::currentIndexChanged, this, &ReceiveLiveDialog::ShowKind);
  ShowKind();
}

const PacketSource& ReceiveLiveDialog::Source() const {
  const auto sources = PacketSources();
  const auto kind = static_cast<std::size_t>(std::max(0, m_kind->currentIndex()));
  return kind < sources.size() ? *sources[kind] : KissTcpSource();
}

void ReceiveLiveDialog::ShowKind() {
  const PacketSource& source = Source();
  m_baud->setEnabled(source.SerialLine());
  m_login->setEnabled(source.CarriesEveryStation());
  m_address->setPlaceholderText(QString::fromUtf8(source.ExampleAddress()));
}

std::optional<LiveChoice> ReceiveLiveDialog::Choice(QString& why) const {
  LiveChoice choice;
  const PacketSource& source = Source();
  const std::string address = m_address->text().trimmed().toStdString();
  AddressProblem problem;
  const std::optional<LinkAddress> link = ParseSourceAddress(source, address, m_baud->currentData().toInt(), problem);
  if (!link) {
    why = problem.fault == AddressFault::kNotADevice
              ? QStringLiteral("A serial line is a device such as ") + QString::fromUtf8(source.ExampleAddress()) +
                    QStringLiteral(".")
              : QStringLiteral("The address ") +
                    (problem.fault == AddressFault::kNotAHost ? QStringLiteral("names no host")
                                                              : QString::fromStdString(problem.detail)) +
                    QStringLiteral(".");
    return std::nullopt;
  }
  choice.settings.source = &source;
  choice.settings.address = *link;
  for (const QString& call : m_stations->text().split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts)) {
    if (!IsStationCall(call.toStdString())) {
      why = QStringLiteral("'") + call + QStringLiteral("' is no station call (CALL or CALL-SSID).");
      return std::nullopt;
    }
    choice.settings.sources.push_back(call.toUpper().toStdString());
  }
  if (source.CarriesEveryStation() && choice.settings.sources.empty()) {
    why = QStringLiteral("The APRS network carries every station: name the stations to keep.");
    return std::nullopt;
  }
  choice.settings.login = m_login->text().trimmed().toUpper().toStdString();
  if (source.CarriesEveryStation() && !IsStationCall(choice.settings.login)) {
    why = QStringLiteral("The login is no station call.");
    return std::nullopt;
  }
  choice.log = m_log->text().trimmed();
  choice.daily = m_daily->isChecked();
  if (choice.log.isEmpty()) {
    why = QStringLiteral("Name the station log, or its folder.");
    return std::nullopt;
  }
  choice.station = m_station->text().trimmed().toUpper();
  if (!choice.station.isEmpty() && !IsStationCall(choice.station.toStdString())) {
    why = QStringLiteral("'") + choice.station + QStringLiteral("' is no station call (CALL or CALL-SSID).");
    return std::nullopt;
  }
  if (m_archive->isChecked()) {
    choice.archive = m_archive->Target();
    if (choice.archive.isEmpty()) {
      why = QStringLiteral("Name the archive, or leave it out.");
      return std::nullopt;
    }
  }
  return choice;
}

void ReceiveLiveDialog::accept() {
  QString why;
  if (!Choice(why)) {
    m_problem->setText(why);
    return;
  }
  m_settings.setValue(QStringLiteral("live/kind"), m_kind->currentIndex());
  m_settings.setValue(QStringLiteral("live/address"), m_address->text().trimmed());
  m_settings.setValue(QStringLiteral("live/baud"), m_baud->currentData());
  m_settings.setValue(QStringLiteral("live/stations"), m_stations->text().trimmed());
  m_settings.setValue(QStringLiteral("live/login"), m_login->text().trimmed());
  m_settings.setValue(QStringLiteral("live/log"), m_log->text().trimmed());
  m_settings.setValue(QStringLiteral("live/daily"), m_daily->isChecked());
  m_settings.setValue(QStringLiteral("live/station"), m_station->text().trimmed().toUpper());
  // A password written in a server's address is never kept.
  m_settings.setValue(QStringLiteral("live/archive"), m_archive->isChecked() ? ShownTarget(m_archive->Target()) : QString());
  QDialog::accept();
}

}  // namespace nevo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/receive_live_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QVBoxLayout>
#include <cmath>

#include "telemetry/forward/http_post.h"
#include "telemetry/forward/sids_form.h"
#include "telemetry/live/ax25_packet.h"
#include "telemetry/value_text.h"
#include "telemetry/version.h"
#include "telemetry/live/modem_link.h"
#include "telemetry/live/packet_source.h"
#include "ui/archive_choice.h"
#include "ui/archive_target_box.h"

namespace nevo {

namespace {
// The serial speeds offered. Each entry carries its number as item data, so the remembered speed
// is found by value, not by its position in the list.
constexpr int kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
}  // namespace

// Builds and lays out all widgets first, then loads the remembered values, so every index and
// entry they name already exists. The currentIndexChanged connection comes after the remembered
// source is set, and ShowKind runs once by hand for it.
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
  // A checkable group box disables its children while unchecked, so an unticked archive or server
  // cannot be edited.
  m_archive->setCheckable(true);
  m_forward = new QGroupBox(QStringLiteral("Send each frame on to a Si&DS server"), this);
  m_forward->setObjectName(QStringLiteral("LiveForward"));
  m_forward->setCheckable(true);
  m_forward->setToolTip(QStringLiteral("Each frame heard over the modem waits in the outbox of the archive file until "
                                       "the server takes it"));
  m_forward_url = new QLineEdit(m_forward);
  m_forward_url->setObjectName(QStringLiteral("LiveForwardUrl"));
  m_forward_url->setPlaceholderText(QStringLiteral("https://db.example.org/api/telemetry/"));
  m_place = new QLineEdit(m_forward);
  m_place->setObjectName(QStringLiteral("LivePlace"));
  m_place->setPlaceholderText(QStringLiteral("JN49ar, or 49.73, 8.96"));
  m_norad_id = new QLineEdit(m_forward);
  m_norad_id->setObjectName(QStringLiteral("LiveNoradId"));
  m_norad_id->setPlaceholderText(QStringLiteral("the satellite's catalogue number"));
  auto* forward_form = new QFormLayout(m_forward);
  forward_form->addRow(QStringLiteral("Ser&ver:"), m_forward_url);
  forward_form->addRow(QStringLiteral("Your station's &place:"), m_place);
  forward_form->addRow(QStringLiteral("&NORAD number:"), m_norad_id);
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
  layout->addWidget(m_forward);
  layout->addWidget(m_problem);
  layout->addWidget(buttons);

  m_kind->setCurrentIndex(m_settings.value(QStringLiteral("live/kind"), 0).toInt());
  m_address->setText(
      m_settings.value(QStringLiteral("live/address"), QString::fromUtf8(KissTcpSource().ExampleAddress())).toString());
  // findData gives -1 when the remembered speed is not offered, and std::max turns that into the
  // first entry. A stored 300 therefore shows as 1200.
  m_baud->setCurrentIndex(std::max(0, m_baud->findData(m_settings.value(QStringLiteral("live/baud"), 9600).toInt())));
  m_stations->setText(m_settings.value(QStringLiteral("live/stations")).toString());
  m_login->setText(m_settings.value(QStringLiteral("live/login"), QString::fromUtf8(kDefaultLogin)).toString());
  m_log->setText(m_settings.value(QStringLiteral("live/log"), QDir::homePath()).toString());
  m_daily->setChecked(m_settings.value(QStringLiteral("live/daily"), true).toBool());
  // The archive and call File, Add Logs to Archive chose last, until this
  // dialog chose its own.
  m_station->setText(m_settings.value(QStringLiteral("live/station"), m_settings.value(QStringLiteral("archive/station")))
                         .toString());
  // An empty live/archive means no archive was chosen here last time. The box is then unchecked
  // but prefilled with the target File, Add Logs to Archive used. accept() stores the value empty
  // whenever the box is unchecked.
  const QString archive = m_settings.value(QStringLiteral("live/archive")).toString();
  m_archive->SetTarget(archive.isEmpty() ? m_settings.value(QStringLiteral("archive/target")).toString() : archive);
  m_archive->setChecked(!archive.isEmpty());
  m_forward->setChecked(m_settings.value(QStringLiteral("live/forward"), false).toBool());
  m_forward_url->setText(m_settings.value(QStringLiteral("live/forward_url")).toString());
  m_place->setText(m_settings.value(QStringLiteral("live/place")).toString());
  m_norad_id->setText(m_settings.value(QStringLiteral("live/norad_id")).toString());
  connect(m_kind, &QComboBox::currentIndexChanged, this, &ReceiveLiveDialog::ShowKind);
  ShowKind();
}

// Clamps an index of -1 to 0. An index past the table falls back to KissTcpSource(), so every
// caller gets a source.
const PacketSource& ReceiveLiveDialog::Source() const {
  const auto sources = PacketSources();
  const auto kind = static_cast<std::size_t>(std::max(0, m_kind->currentIndex()));
  return kind < sources.size() ? *sources[kind] : KissTcpSource();
}

// The serial speed is enabled only for serial lines, and the login only for sources that carry
// every station. The address placeholder shows the source's example.
void ReceiveLiveDialog::ShowKind() {
  const PacketSource& source = Source();
  m_baud->setEnabled(source.SerialLine());
  m_login->setEnabled(source.CarriesEveryStation());
  m_address->setPlaceholderText(QString::fromUtf8(source.ExampleAddress()));
}

// Checks the fields in a fixed order, and the first failure returns none with its reason: address,
// stations, login, log, station call, archive, then sending on. The chosen baud is always handed
// to ParseSourceAddress, which decides whether it matters.
std::optional<LiveChoice> ReceiveLiveDialog::Choice(QString& why) const {
  LiveChoice choice;
  const PacketSource& source = Source();
  const std::string address = m_address->text().trimmed().toStdString();
  AddressProblem problem;
  const std::optional<LinkAddress> link = ParseSourceAddress(source, address, m_baud->currentData().toInt(), problem);
  if (!link) {
    // A source that is not a device gets the source's example address. A source that names no host
    // gets fixed wording. Any other fault shows the parser's own detail.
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
  // Calls are split on whitespace and commas, and each is checked as typed before it is stored in
  // upper case. "dl1ab, dk2cd-5" keeps DL1AB and DK2CD-5.
  for (const QString& call : m_stations->text().split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts)) {
    if (!IsStationCall(call.toStdString())) {
      why = QStringLiteral("'") + call + QStringLiteral("' is no station call (CALL or CALL-SSID).");
      return std::nullopt;
    }
    choice.settings.sources.push_back(call.toUpper().toStdString());
  }
  // Only a source that carries every station needs a list. For the other sources an empty list
  // passes, as the placeholder says.
  if (source.CarriesEveryStation() && choice.settings.sources.empty()) {
    why = QStringLiteral("The APRS network carries every station: name the stations to keep.");
    return std::nullopt;
  }
  // The login is trimmed and uppercased for every source, but it is checked as a call only where
  // the source carries every station.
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
  // The station call may be empty. When it is given, it must be a call, and it is kept uppercased.
  choice.station = m_station->text().trimmed().toUpper();
  if (!choice.station.isEmpty() && !IsStationCall(choice.station.toStdString())) {
    why = QStringLiteral("'") + choice.station + QStringLiteral("' is no station call (CALL or CALL-SSID).");
    return std::nullopt;
  }
  // The archive is read only while its box is ticked, and a ticked box with no target is refused.
  if (m_archive->isChecked()) {
    choice.archive = m_archive->Target();
    if (choice.archive.isEmpty()) {
      why = QStringLiteral("Name the archive, or leave it out.");
      return std::nullopt;
    }
  }
  // Sending on checks, in order: the server address, that the source is a modem and not the
  // network, the station call, the place, then the NORAD number.
  if (m_forward->isChecked()) {
    ForwardSettings forward;
    const std::string url = m_forward_url->text().trimmed().toStdString();
    if (!IsWebAddress(url)) {
      why = QStringLiteral("The SiDS server is an http:// or https:// address.");
      return std::nullopt;
    }
    forward.targets.push_back(url);
    if (source.CarriesEveryStation()) {
      why = QStringLiteral("Frames from the APRS network were sent on by the stations that heard them: send on "
                           "what a modem hears.");
      return std::nullopt;
    }
    if (choice.station.isEmpty()) {
      why = QStringLiteral("Sending on needs your station's call, which the server credits.");
      return std::nullopt;
    }
    forward.station.call = choice.station.toStdString();
    const QString place = m_place->text().trimmed();
    // The place is split on a comma, semicolon or whitespace, with any spaces around it. "49.73,
    // 8.96" gives "49.73" and "8.96". The whole text is tried as a locator first.
    const QStringList degrees = place.split(QRegularExpression(QStringLiteral("\\s*[,;\\s]\\s*")), Qt::SkipEmptyParts);
    if (const auto square = LocatorPlace(place.toStdString())) {
      forward.station.latitude = square->first;
      forward.station.longitude = square->second;
    } else if (degrees.size() == 2 && IsWhollyNumber(degrees[0].toStdString()) &&
               IsWhollyNumber(degrees[1].toStdString()) && std::fabs(LeadingNumber(degrees[0].toStdString())) <= 90 &&
               std::fabs(LeadingNumber(degrees[1].toStdString())) <= 180) {
      forward.station.latitude = LeadingNumber(degrees[0].toStdString());
      forward.station.longitude = LeadingNumber(degrees[1].toStdString());
    } else {
      why = QStringLiteral("Your station's place is a Maidenhead locator (JN49ar) or latitude and longitude in "
                           "degrees (49.73, 8.96), north and east positive.");
      return std::nullopt;
    }
    bool number = false;
    // toLong fails on empty or non-digit text. Zero and negative numbers are refused as well.
    forward.station.norad_id = m_norad_id->text().trimmed().toLong(&number);
    if (!number || forward.station.norad_id <= 0) {
      why = QStringLiteral("The NORAD number is the satellite's catalogue number, such as 99999.");
      return std::nullopt;
    }
    forward.station.version = kVersion;
    choice.forward = std::move(forward);
  }
  return choice;
}

// Writes the settings only after Choice gives a value, so a wrong entry is never remembered. Each
// value is trimmed as Choice read it. The server, place and NORAD number are kept even while
// sending on is off, so ticking it again restores them.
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
  m_settings.setValue(QStringLiteral("live/forward"), m_forward->isChecked());
  // The server address is stored as ShownUrl gives it, in the same way that the archive is stored
  // as ShownTarget gives it.
  m_settings.setValue(QStringLiteral("live/forward_url"),
                      QString::fromStdString(ShownUrl(m_forward_url->text().trimmed().toStdString())));
  m_settings.setValue(QStringLiteral("live/place"), m_place->text().trimmed());
  m_settings.setValue(QStringLiteral("live/norad_id"), m_norad_id->text().trimmed());
  QDialog::accept();
}

}  // namespace nevo

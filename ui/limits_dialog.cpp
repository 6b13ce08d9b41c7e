// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/limits_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

#include "telemetry/channel_table.h"
#include "telemetry/limits/limits_file.h"
#include "telemetry/text_encoding.h"
#include "telemetry/value_text.h"

namespace nevo {

namespace {

// Pointers to the four optional bounds, in column order from red low to red high. Index b maps to
// column kRedLow + b and to kBoundNames[b].
constexpr std::optional<double> ChannelLimits::*kBounds[] = {&ChannelLimits::red_low, &ChannelLimits::yellow_low,
                                                             &ChannelLimits::yellow_high, &ChannelLimits::red_high};
constexpr const char* kBoundNames[] = {"red low", "yellow low", "yellow high", "red high"};

// The whole text as a number with a decimal point, never a locale's comma.
std::optional<double> NumberOf(const QString& text) {
  // The text is trimmed first, so " 5.5 " reads as 5.5.
  const std::string bytes = text.trimmed().toStdString();
  double value = 0;
  const char* end = bytes.data() + bytes.size();
  // from_chars always uses the C locale, with no leading '+', so "5,5" stops at the comma and "+1"
  // fails. "1e3" reads as 1000.
  const auto [at, error] = std::from_chars(bytes.data(), end, value);
  // The whole text must be consumed, which rejects "5,5". "inf" and "nan" parse but are refused as
  // not finite.
  if (bytes.empty() || error != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

LimitsDialog::LimitsDialog(QWidget* parent, const Limits& limits) : QDialog(parent) {
  setObjectName(QStringLiteral("Limits"));
  setWindowTitle(QStringLiteral("Limits"));
  ChannelTable channels;
  InitChannels(channels);
  // The table has one row per channel and kColumns (7) columns, the enum's last value.
  m_table = new QTableWidget(kChannelCount, kColumns, this);
  m_table->setObjectName(QStringLiteral("LimitsTable"));
  m_table->setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Unit"), QStringLiteral("Red low"),
                                      QStringLiteral("Yellow low"), QStringLiteral("Yellow high"),
                                      QStringLiteral("Red high"), QStringLiteral("Persistence")});
  m_table->verticalHeader()->hide();
  for (int c = 0; c < kChannelCount; ++c) {
    // Channel and unit cells are only enabled: they can be neither edited nor selected.
    const auto fixed = [&](int column, const QString& text) {
      auto* item = new QTableWidgetItem(text);
      item->setFlags(Qt::ItemIsEnabled);
      m_table->setItem(c, column, item);
    };
    fixed(kChannel, QString::fromStdString(LimitsName(channels, c)));
    // The unit text is converted from Windows-1252 to UTF-8.
    fixed(kUnit, QString::fromStdString(Windows1252ToUtf8(channels[static_cast<std::size_t>(c)].Unit)));
    const std::optional<ChannelLimits>& bounds = limits[static_cast<std::size_t>(c)];
    for (int b = 0; b < 4; ++b) {
      QString text;
      // A cell is empty when the channel has no limits or lacks that bound. FormatRoundTrip is
      // used so that reading the cell back gives the same double.
      if (bounds && ((*bounds).*kBounds[b]).has_value()) text = QString::fromStdString(FormatRoundTrip(*((*bounds).*kBounds[b])));
      auto* item = new QTableWidgetItem(text);
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      m_table->setItem(c, kRedLow + b, item);
    }
    // A channel without limits shows the lowest allowed persistence, 1.
    auto* persistence = new QTableWidgetItem(QString::number(bounds ? bounds->persistence : 1));
    persistence->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_table->setItem(c, kPersistence, persistence);
  }
  m_table->resizeColumnsToContents();
  m_table->horizontalHeader()->setStretchLastSection(true);
  // The minimum width is the sum of the column widths plus 40; the minimum height is half of all
  // the rows.
  m_table->setMinimumWidth(m_table->horizontalHeader()->length() + 40);
  m_table->setMinimumHeight(m_table->verticalHeader()->length() / 2);

  auto* note = new QLabel(QStringLiteral("A value beyond a red limit is red, beyond a yellow one yellow; a value on a limit is "
                                         "within it. Persistence: frames in a row beyond a limit before it counts. "
                                         "Leave a cell empty for no limit."),
                          this);
  note->setWordWrap(true);
  m_problem = new QLabel(this);
  m_problem->setObjectName(QStringLiteral("LimitsProblem"));
  m_problem->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
  layout->addWidget(m_table);
  layout->addWidget(m_problem);
  layout->addWidget(buttons);
}

std::optional<Limits> LimitsDialog::Choice(QString& why) const {
  ChannelTable channels;
  InitChannels(channels);
  Limits limits;
  for (int c = 0; c < kChannelCount; ++c) {
    const QString name = QString::fromStdString(LimitsName(channels, c));
    ChannelLimits bounds;
    bool any = false;
    for (int b = 0; b < 4; ++b) {
      // The constructor filled every cell, so item() is not null here. Blank cells mean no bound.
      const QString text = m_table->item(c, kRedLow + b)->text().trimmed();
      if (text.isEmpty()) continue;
      const std::optional<double> value = NumberOf(text);
      // The first cell that is not a number ends the whole read, and its message names the channel
      // and the bound.
      if (!value) {
        why = name + QStringLiteral(", ") + QString::fromLatin1(kBoundNames[b]) + QStringLiteral(": '") + text +
              QStringLiteral("' is not a number (write 5.5, not 5,5).");
        return std::nullopt;
      }
      bounds.*kBounds[b] = *value;
      any = true;
    }
    bool whole = false;
    // Persistence is checked on every row, even one with no bounds, so a blank persistence
    // anywhere is refused.
    const uint persistence = m_table->item(c, kPersistence)->text().trimmed().toUInt(&whole);
    if (!whole || persistence < 1 || persistence > kMaxPersistence) {
      why = name + QStringLiteral(", persistence: a whole number of frames from 1 to ") +
            QString::number(kMaxPersistence) + QStringLiteral(".");
      return std::nullopt;
    }
    bounds.persistence = persistence;
    // A row with no bounds stays none, and its persistence is dropped.
    if (any) limits[static_cast<std::size_t>(c)] = bounds;
  }
  // The file's own rules decide what else is wrong (limits out of order).
  Problem problem;
  // Round-tripping through the file's text applies the file's own rules. The first letter of the
  // problem text is capitalised for the dialog, with a guard for empty text.
  if (!ParseLimits(LimitsText(limits), "limits", problem)) {
    QString text = QString::fromStdString(problem.text);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    why = text;
    return std::nullopt;
  }
  return limits;
}

void LimitsDialog::accept() {
  QString why;
  // A wrong cell keeps the dialog open with the reason shown beneath the table.
  if (!Choice(why)) {
    m_problem->setText(why);
    return;
  }
  QDialog::accept();
}

}  // namespace nevo

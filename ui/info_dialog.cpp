// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/info_dialog.h"

#include "telemetry/limits/limits_file.h"

#include <QFrame>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>

#include "telemetry/limits/limits_file.h"
#include "telemetry/value_text.h"
#include "ui/maker_details.h"
#include "ui/sun_sensor_picture.h"
#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// A control's object name and its rectangle. BuildControls looks each name up with findChild and
// gives it that geometry, so every name here must match a control it made. Label2's rectangle is
// relative to its parent, Frame1.
struct Place {
  const char* name;
  QRect rect;
};

// The size with a note of kNoteHeight. FitNote adds only the note's extra height to it, so the
// width always stays 411.
constexpr QSize kDialogSize(411, 246);
// FitNote measures the note's growth from this height, so it must stay equal to Label9's height in
// kPlaces.
constexpr int kNoteHeight = 33;  // Label9's, below

// Every control of the dialog at its place; Label2 sits inside Frame1.
constexpr Place kPlaces[] = {
    {"Label1", {8, 8, 225, 25}},     {"Label3", {8, 40, 201, 17}},    {"Label8", {8, 64, 49, 17}},
    {"Frame1", {16, 88, 233, 41}},   {"Label2", {24, 16, 193, 17}},   {"Picture1", {208, 8, 200, 129}},
    {"Label6", {8, 144, 57, 17}},    {"Label4", {72, 144, 121, 17}},  {"Label7", {8, 168, 41, 17}},
    {"Label5", {72, 168, 121, 17}},  {"Text1", {208, 144, 193, 19}},  {"Text2", {208, 168, 193, 19}},
    {"Line1", {8, 200, 393, 1}},     {"Label9", {8, 208, 393, 33}},
};

// The satellite, scaled to the picture box and kept to its right, clear of
// the version frame that reaches into the box.
QPixmap InfoPicture(QSize size) {
  // The image is scaled to fit inside size with its proportions kept, so one side may come out
  // shorter than the box; a square image in 200×129 becomes 129×129.
  const QImage satellite = BrightSatellite().scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPixmap picture(size);
  // The transparent fill lets the dialog show through wherever the image does not cover the box.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  // The image is right-aligned 8 pixels from the edge and centred vertically: 129×129 in 200×129
  // lands at x = 200 − 129 − 8 = 63, y = 0.
  painter.drawImage(size.width() - satellite.width() - 8, (size.height() - satellite.height()) / 2, satellite);
  return picture;
}

// "https://host/" shown as "host".
QString ShownAddress(QString address) {
  // Only a lowercase scheme with its "://" is stripped; an uppercase one stays in the shown text.
  address.remove(QRegularExpression(QStringLiteral("^[a-z]+://")));
  // Only one trailing slash is dropped, and any path after the host stays.
  if (address.endsWith('/')) address.chop(1);
  return address;
}

}  // namespace

InfoDialog::InfoDialog(const Pass& state, DesktopShell& shell, MessageBox& messages)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_shell(shell),
      m_messages(messages) {
  // The name the dialog has always had: tests and readers look it up by it.
  setObjectName(QStringLiteral("Form2"));
  // The leading space is part of the title; OpenAddress trims it when it reuses the title for its
  // message box.
  setWindowTitle(QStringLiteral(" Info"));
  setModal(false);
  // The font is set before the controls exist, so the labels and boxes inherit it unless they set
  // their own, as Label1 and Label8 do.
  setFont(InterfaceFont(8));
  BuildControls();
  // The fixed size must be set before Fill: Fill's FitNote may make the dialog taller than
  // kDialogSize, and setting the size afterwards would undo that.
  setFixedSize(kDialogSize);
  Fill(state);
}

void InfoDialog::BuildControls() {
  // Makes a named QLabel, parented to the dialog unless a parent is given. Its object name is what
  // kPlaces and the later findChild lookups use.
  const auto label = [this](const char* name, const QString& text, QWidget* parent = nullptr) {
    auto* control = new QLabel(text, parent ? parent : this);
    control->setObjectName(QString::fromLatin1(name));
    return control;
  };
  label("Label1", QStringLiteral("Nevo Telemetry Decoder"))->setFont(InterfaceFont(12, true));
  label("Label3", QString::fromUtf8(kMakerNotice));
  label("Label8", QString::fromUtf8(kMakerShortName))->setFont(InterfaceFont(8, true));

  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("Frame1"));
  frame->setFrameShape(QFrame::Box);
  frame->setFrameShadow(QFrame::Sunken);
  // Label2 starts empty; Fill sets its text.
  label("Label2", QString(), frame)->setAlignment(Qt::AlignCenter);

  auto* picture = label("Picture1", QString());
  // This size matches Picture1's rectangle in kPlaces.
  picture->setPixmap(InfoPicture(QSize(200, 129)));

  label("Label6", QStringLiteral("Homepage:"));
  label("Label7", QStringLiteral("e-mail:"));
  const QString web = QString::fromUtf8(kMakerWebAddress);
  const QString mail = QString::fromUtf8(kMakerEmailAddress);
  // Both link labels start empty; ShowLinks writes their HTML after the loop below has stored each
  // one's shown text.
  auto* web_link = label("Label4", QString());
  auto* mail_link = label("Label5", QString());
  // Real links: reached with Tab, opened with Enter or a click. They open
  // the addresses stored in the program, not the shown texts.
  const QString shown[2] = {ShownAddress(web), mail};
  // Index 0 is the web link and index 1 the mail link, and the tooltip and accessible-name choices
  // in the loop depend on that order.
  QLabel* const links[2] = {web_link, mail_link};
  for (int i = 0; i < 2; ++i) {
    QLabel* link = links[i];
    // The shown text is kept as a property so that ShowLinks can rebuild the link HTML whenever
    // the palette changes.
    link->setProperty("shown", shown[i]);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setFocusPolicy(Qt::StrongFocus);
    // Qt must not follow the placeholder href itself; linkActivated goes to the handlers connected
    // below instead.
    link->setOpenExternalLinks(false);
    link->setCursor(Qt::PointingHandCursor);
    // The tooltip holds the whole stored address, scheme included, while the label shows the
    // shortened form.
    link->setToolTip(i == 0 ? web : mail);
    link->setAccessibleName(i == 0 ? QStringLiteral("Homepage") : QStringLiteral("e-mail"));
  }
  // Both handlers ignore the activated href and read the stored constants again.
  connect(web_link, &QLabel::linkActivated, this, [this] { OpenLink(QString::fromUtf8(kMakerWebAddress)); });
  connect(mail_link, &QLabel::linkActivated, this, [this] { SendMail(QString::fromUtf8(kMakerEmailAddress)); });
  ShowLinks();

  for (const char* name : {"Text1", "Text2"}) {
    auto* box = new QLineEdit(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    // The count boxes take focus only by click, so their text can be selected and copied while Tab
    // skips them.
    box->setFocusPolicy(Qt::ClickFocus);
  }

  auto* line = new QFrame(this);
  line->setObjectName(QStringLiteral("Line1"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);

  // Word wrap is what makes heightForWidth in FitNote report the height that the wrapped text
  // needs.
  label("Label9", QString())->setWordWrap(true);

  // Placement runs only after every control exists. findChild searches recursively, so Label2
  // inside Frame1 is found too.
  for (const Place& place : kPlaces) findChild<QWidget*>(QString::fromLatin1(place.name))->setGeometry(place.rect);
  // Frame1 (x 16 to 249) overlaps Picture1 (from x 208). Raising the frame keeps it drawn over the
  // picture, and InfoPicture keeps the image to the right for the same reason.
  frame->raise();
}

void InfoDialog::Fill(const Pass& state) {
  findChild<QLabel*>(QStringLiteral("Label2"))->setText(QStringLiteral("Version 1.9    (13.05.2008)"));
  QString note = FromLogText(state.NoteText);
  // Several logs shown as one: the frames two stations both heard (of
  // either kind) are counted once, which the note says for all of them.
  if (state.DuplicateFrameCount > 0) {
    // A count of 1 appends " 1 frame heard twice is counted once." and a count of 3 appends " 3
    // frames heard twice are counted once."; the leading space stays even when the note is empty.
    note += QStringLiteral(" ") + QString::number(state.DuplicateFrameCount) +
            (state.DuplicateFrameCount == 1 ? QStringLiteral(" frame heard twice is") : QStringLiteral(" frames heard twice are")) +
            QStringLiteral(" counted once.");
  }
  findChild<QLabel*>(QStringLiteral("Label9"))->setText(note);
  // FitNote runs after every change of the note's text, so both the label and the dialog grow to
  // fit it.
  FitNote();
  findChild<QLineEdit*>(QStringLiteral("Text1"))
      ->setText(QString::number(state.AnalogFrameCount()) + QStringLiteral(" Analog Frames"));
  const QString sensor = QString::fromStdString(CountText(state.SensorFrameCount())) + QStringLiteral(" Sensor/Temp Frames");
  // The sensor count goes through CountText and SetFittingText, unlike the analog count above.
  SetFittingText(findChild<QLineEdit*>(QStringLiteral("Text2")), sensor, 8);
}

void InfoDialog::NoteBoxCorrection(const QString& box_text, double decoded) {
  // LeadingNumber reads the number at the start of the box's text.
  const double box = LeadingNumber(box_text.toStdString());
  // The comparison is exact, so any difference adds the sentence. With decoded 1.2 and a box
  // reading "1.5", a sentence naming both values is appended.
  if (box == decoded) return;
  auto* note = findChild<QLabel*>(QStringLiteral("Label9"));
  // The sentence is appended to the note, so each call that finds a difference adds it again.
  note->setText(note->text() + QStringLiteral(" The values shown were decoded with ") +
                QString::fromStdString(FormatShortest(decoded)) + QStringLiteral("; the correction box now holds ") +
                QString::fromStdString(FormatShortest(box)) + QStringLiteral(" (Reload decodes with it)."));
  FitNote();
}

void InfoDialog::NoteLimitViolations(const std::array<std::uint64_t, kChannelCount>& onsets) {
  ChannelTable channels;
  InitChannels(channels);
  QStringList counts;
  for (int c = 0; c < kChannelCount; ++c) {
    // Channels with no onsets are left out, so only channels with a count appear in the list.
    if (onsets[static_cast<std::size_t>(c)] == 0) continue;
    counts << QString::fromStdString(LimitsName(channels, c)) + QStringLiteral(" ") +
                  QString::number(onsets[static_cast<std::size_t>(c)]);
  }
  auto* note = findChild<QLabel*>(QStringLiteral("Label9"));
  // An empty list means every channel counted zero.
  const QString said = counts.isEmpty() ? QStringLiteral("No limit was passed.")
                                        : QStringLiteral("Limit violations: ") + counts.join(QStringLiteral(", ")) +
                                              QStringLiteral(".");
  // The space is added only when the note already has text, so an empty note gets no leading
  // space.
  note->setText(note->text().isEmpty() ? said : note->text() + QStringLiteral(" ") + said);
  FitNote();
}

void InfoDialog::FitNote() {
  // The note keeps its place; a longer one makes it and the dialog taller.
  auto* note = findChild<QLabel*>(QStringLiteral("Label9"));
  // With word wrap on, this is the height the text needs at the label's width of 393.
  const int needed = note->heightForWidth(note->width());
  // The note never shrinks below kNoteHeight: needing 50 gives extra 17, a note 50 tall and a
  // dialog of 411×263.
  const int extra = std::max(0, needed - kNoteHeight);
  note->resize(note->width(), kNoteHeight + extra);
  // The size is worked out from kDialogSize rather than from the current size, so repeated calls
  // do not pile up extra height.
  setFixedSize(kDialogSize + QSize(0, extra));
}

void InfoDialog::ShowLinks() {
  // The design's blue on a light window; the palette's own link colour on
  // a dark one, where that blue would not read.
  const bool dark = palette().color(QPalette::Window).lightness() < 128;
  const QString color = dark ? palette().color(QPalette::Link).name() : QStringLiteral("#0000ff");
  for (const char* name : {"Label4", "Label5"}) {
    auto* link = findChild<QLabel*>(QString::fromLatin1(name));
    // The text is escaped because the label shows rich text; an '&' or '<' in an address would
    // otherwise be read as markup.
    const QString shown = link->property("shown").toString().toHtmlEscaped();
    // The "#" href is only a placeholder, since the connected handlers open the stored addresses.
    link->setText(QStringLiteral("<a href=\"#\" style=\"color:%1; text-decoration:underline\">%2</a>").arg(color, shown));
  }
}

void InfoDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // A palette change can arrive before BuildControls has made the links; the Label4 check skips
  // ShowLinks until they exist.
  if (event->type() == QEvent::PaletteChange && findChild<QLabel*>(QStringLiteral("Label4")) != nullptr) ShowLinks();
}

void InfoDialog::OpenLink(const QString& address) {
  // Surrounding whitespace is trimmed before the text becomes a URL and before it is shown for
  // copying.
  const QString trimmed = address.trimmed();
  OpenAddress(QUrl(trimmed), trimmed);
}

void InfoDialog::SendMail(const QString& address) {
  const QString trimmed = address.trimmed();
  // The mail address is opened as a mailto: URL, while the bare address is what gets shown.
  OpenAddress(QUrl(QStringLiteral("mailto:") + trimmed), trimmed);
}

void InfoDialog::OpenAddress(const QUrl& url, const QString& shown) {
  // When the desktop cannot open the URL, a message shows the trimmed text so it can be copied by
  // hand.
  if (!m_shell.Open(url)) {
    m_messages.Information(this, windowTitle().trimmed(),
                           QStringLiteral("No program on this desktop could open the address. Copy it from here:\n\n") +
                               shown);
  }
}

}  // namespace nevo

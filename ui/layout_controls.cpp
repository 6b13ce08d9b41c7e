// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/layout_controls.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "ui/window_toolkit.h"

namespace nevo {

// The text margins are zeroed so the text starts at the box's edge. Only a read-only box loses Tab
// focus; an editable one keeps Qt's default focus policy.
QLineEdit* MakeBox(QWidget* parent, const QString& name, bool read_only, bool framed) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setReadOnly(read_only);
  box->setFrame(framed);
  box->setFont(InterfaceFont(8));
  box->setTextMargins(0, 0, 0, 0);
  if (read_only) box->setFocusPolicy(Qt::ClickFocus);
  return box;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, bool bold) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setFont(InterfaceFont(8, bold));
  return label;
}

// The group's font is set first, and then UseClassicGroupFrame receives the group along with
// grey_caption.
QGroupBox* MakeGroup(QWidget* parent, const QString& name, const QString& title, bool bold, bool grey_caption) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(name);
  group->setFont(InterfaceFont(8, bold));
  UseClassicGroupFrame(group, grey_caption);
  return group;
}

// Latin-1 name, underscore, decimal index: "Label" and 12 give "Label_12".
QString IndexedName(const char* name, int index) {
  return QString::fromLatin1(name) + QLatin1Char('_') + QString::number(index);
}

}  // namespace nevo

// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of the fixed layout, made alike wherever they stand: boxes,
// labels and group boxes in the interface font, and the names they are
// found by. Each control belongs to its parent; one that is only placed
// need not be kept.
#pragma once

#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace nevo {

// A one-line box without margins. A read-only box is reached with the mouse
// (to copy from), not with Tab, which goes to what can be changed.
QLineEdit* MakeBox(QWidget* parent, const QString& name, bool read_only, bool framed = true);
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, bool bold = false);
// A group box whose frame line runs through its caption (UseClassicGroupFrame).
QGroupBox* MakeGroup(QWidget* parent, const QString& name, const QString& title, bool bold,
                     bool grey_caption = false);
// The name of one of a row of controls: "Text1" and 7 give "Text1_7".
[[nodiscard]] QString IndexedName(const char* name, int index);

}  // namespace nevo

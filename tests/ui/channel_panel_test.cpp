// SPDX-License-Identifier: GPL-3.0-or-later
// A click on a channel's round button or name picks the channel; Ctrl+click
// toggles it instead, and never picks it as well.
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include "ui/channel_panel.h"

namespace nevo::test {

class ChannelPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void ClicksPickAndCtrlClicksToggle() {
    QWidget parent;
    auto* panel = new ChannelPanel(&parent);
    panel->setGeometry(0, 0, 449, 273);
    ChannelTable channels;
    InitChannels(channels);
    panel->ShowNames(channels);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy picked(panel, &ChannelPanel::Picked);
    QSignalSpy toggled(panel, &ChannelPanel::Toggled);
    const auto button = [&](int c) { return panel->findChild<QRadioButton*>(QStringLiteral("Option1_%1").arg(c)); };
    const auto name = [&](int c) { return panel->findChild<QLabel*>(QStringLiteral("Label1_%1").arg(c)); };
    // Each gesture on its own: what was said, and which button is checked after it.
    const struct {
      const char* what;
      QWidget* target;
      Qt::KeyboardModifiers modifiers;
      QList<int> picked, toggled;
      int checked;
    } cases[] = {
        {"button", button(3), Qt::NoModifier, {3}, {}, 3},
        {"name", name(13), Qt::NoModifier, {13}, {}, 13},
        {"Ctrl+button", button(7), Qt::ControlModifier, {}, {7}, 13},
        {"Ctrl+name", name(19), Qt::ControlModifier, {}, {19}, 13},
        {"interval's name", name(20), Qt::NoModifier, {}, {}, 13},
        {"Ctrl+interval's name", name(20), Qt::ControlModifier, {}, {}, 13},
    };
    for (const auto& c : cases) {
      picked.clear();
      toggled.clear();
      QTest::mouseClick(c.target, Qt::LeftButton, c.modifiers, QPoint(8, 8));
      QList<int> picked_channels, toggled_channels;
      for (const QList<QVariant>& signal : picked) picked_channels << signal.at(0).toInt();
      for (const QList<QVariant>& signal : toggled) toggled_channels << signal.at(0).toInt();
      QVERIFY2(picked_channels == c.picked, c.what);
      QVERIFY2(toggled_channels == c.toggled, c.what);
      QVERIFY2(button(c.checked)->isChecked(), c.what);
    }
    // The window checks a button after a toggle: that is not a pick.
    picked.clear();
    panel->CheckButton(7);
    QVERIFY(button(7)->isChecked());
    QCOMPARE(picked.count(), 0);
  }
};

}  // namespace nevo::test

QTEST_MAIN(nevo::test::ChannelPanelTest)
#include "channel_panel_test.moc"

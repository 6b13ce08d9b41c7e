// SPDX-License-Identifier: GPL-3.0-or-later
// The windows read well under a dark palette, keep their look under a light
// one, and can be used from the keyboard.
#include <QAbstractAxis>
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QtTest>

#include "tests/ui/fakes.h"
#include "ui/channel_chart.h"
#include "ui/chart_window.h"
#include "ui/info_dialog.h"

namespace nevo::test {

namespace {

QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(45, 45, 45));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::Button, QColor(53, 53, 53));
  dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  dark.setColor(QPalette::Link, QColor(110, 170, 255));
  dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
  dark.setColor(QPalette::HighlightedText, Qt::black);
  return dark;
}

// Every text of a window against what it stands on: each failure as a line.
QStringList PoorContrasts(QWidget* window) {
  QStringList poor;
  const auto check = [&](QWidget* widget, QColor text, QColor background) {
    const double ratio = ContrastRatio(text, background);
    if (ratio < 4.5) {
      poor << QStringLiteral("%1: %2 on %3 (%4:1)").arg(widget->objectName(), text.name(), background.name()).arg(ratio, 0, 'f', 2);
    }
  };
  for (QLineEdit* box : window->findChildren<QLineEdit*>()) {
    check(box, box->palette().color(QPalette::Text), box->palette().color(QPalette::Base));
  }
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    // A link says its colour in its text.
    const QRegularExpressionMatch link = QRegularExpression(QStringLiteral("color:(#[0-9a-f]{6})")).match(label->text());
    const QColor text = link.hasMatch() ? QColor(link.captured(1)) : label->palette().color(QPalette::WindowText);
    check(label, text, label->palette().color(QPalette::Window));
  }
  for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
    if (group->title().isEmpty()) continue;
    check(group, GroupCaptionColor(group), group->palette().color(QPalette::Window));
  }
  return poor;
}

}  // namespace

class ThemeTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryTextReadsUnderADarkPalette() {
    const QPalette light = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    {
      WindowFixture f;
      f.Open(f.WriteLog("pass.txt", SmallLog()));
      f.window.ShowInfo();
      QCOMPARE(PoorContrasts(&f.window), QStringList());
      QCOMPARE(PoorContrasts(f.probe.Info()), QStringList());
      // Boxes whose background the design fixes keep their own text colour.
      QCOMPARE(f.Find<QLineEdit>("Text3_1")->palette().color(QPalette::Text), QColor(0, 0, 255));
      QCOMPARE(f.Find<QLineEdit>("Text1_0")->palette().color(QPalette::Text), QColor(Qt::black));
      // The frame position and frame text stand on the window's own dark, not a white bar.
      for (const char* box : {"Text2", "Text4"}) {
        QCOMPARE(f.Find<QLineEdit>(box)->palette().color(QPalette::Base), QColor(45, 45, 45));
      }
      f.probe.Info()->close();
    }
    QApplication::setPalette(light);
  }

  // Under a dark palette the chart is dark with words that read on it,
  // its pictures stay light, and the chosen round button's dot stands out.
  void TheChartAndTheRoundButtonsFollowADarkPalette() {
    const QPalette light = QApplication::palette();
    QApplication::setPalette(DarkPalette());
    {
      WindowFixture f;
      f.Open(f.WriteLog("pass.txt", SmallLog()));
      const QChart* chart = f.Chart()->View().chart();
      const QColor background = chart->backgroundBrush().color();
      QVERIFY2(background.lightness() < 128, qPrintable(background.name()));
      for (const QAbstractAxis* axis : chart->axes()) {
        QVERIFY(ContrastRatio(axis->labelsBrush().color(), background) >= 4.5);
      }
      // A corner of the chart, inside its margin.
      const QImage screen = f.Chart()->View().viewport()->grab().toImage();
      const QPoint corner(6, screen.height() - 6);
      QCOMPARE(screen.pixelColor(corner), background);
      QCOMPARE(f.Chart()->Image().pixelColor(corner), QColor(Qt::white));
      // The seventh series, black on a light chart, reads on the dark one.
      ChartWindow* other = f.window.NewChartWindow();
      for (int c = 1; c <= 6; ++c) other->SetChannelChecked(c, true);
      const QList<QAbstractSeries*> series = other->Chart()->View().chart()->series();
      QCOMPARE(series.size(), 21);  // a line and two marker sets each
      const auto* seventh = qobject_cast<const QLineSeries*>(series[18]);
      QVERIFY(seventh != nullptr);
      QVERIFY(ContrastRatio(seventh->pen().color(), other->Chart()->View().chart()->backgroundBrush().color()) >= 4.5);
      auto* button = f.Find<QRadioButton>("Option1_0");
      QVERIFY(button->isChecked());
      const QImage face = button->grab().toImage();
      int clear = 0;
      for (int y = 0; y < face.height(); ++y) {
        for (int x = 0; x < face.width(); ++x) clear += ContrastRatio(face.pixelColor(x, y), DarkPalette().color(QPalette::Base)) >= 7;
      }
      QVERIFY2(clear >= 12, qPrintable(QString::number(clear)));
    }
    QApplication::setPalette(light);
  }

  void TheLightLookStaysAsDesigned() {
    WindowFixture f;
    f.window.ShowInfo();
    QCOMPARE(GroupCaptionColor(f.Find<QGroupBox>("Frame4")), QColor(128, 128, 128));
    QCOMPARE(f.Find<QLabel>("Label1_0")->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
    QVERIFY(f.probe.Info()->findChild<QLabel*>("Label4")->text().contains(QStringLiteral("color:#0000ff")));
    QCOMPARE(f.Find<QLineEdit>("Text4")->palette().color(QPalette::Text), QColor(0, 0, 64));
    f.probe.Info()->close();
  }

  void TheFrameTextIsFixedPitch() {
    WindowFixture f;
    const QFontInfo font(f.Find<QLineEdit>("Text4")->font());
    QVERIFY2(font.fixedPitch(), qPrintable(font.family()));
    QCOMPARE(font.pointSizeF(), 9.75);
  }

  void TheKeyboardReachesEverything() {
    WindowFixture f;
    f.Open(f.WriteLog("pass.txt", SmallLog()));
    // Menus and their items have access keys; the common commands their keys.
    for (QAction* menu : f.window.menuBar()->actions()) {
      QVERIFY2(menu->text().contains(QLatin1Char('&')), qPrintable(menu->text()));
      if (menu->menu() == nullptr) continue;
      for (QAction* item : menu->menu()->actions()) {
        if (!item->isSeparator()) QVERIFY2(item->text().contains(QLatin1Char('&')), qPrintable(item->text()));
      }
    }
    const std::pair<const char*, QKeySequence> keys[] = {
        {"MenuTextFileOpen", QKeySequence(Qt::CTRL | Qt::Key_O)}, {"Reload", QKeySequence(Qt::Key_F5)},
        {"MenuFileExit", QKeySequence(Qt::CTRL | Qt::Key_Q)},     {"ExportCsv", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"FollowLog", QKeySequence(Qt::CTRL | Qt::Key_L)}};
    for (const auto& [name, key] : keys) QCOMPARE(f.Find<QAction>(name)->shortcut(), key);
    // Tab goes to what can be changed, not to boxes that only show.
    for (QLineEdit* box : f.window.findChildren<QLineEdit*>()) {
      QCOMPARE(bool(box->focusPolicy() & Qt::TabFocus), !box->isReadOnly());
    }
    // The round buttons are named after their channels, and a channel's name picks it.
    QCOMPARE(f.Find<QRadioButton>("Option1_7")->accessibleName(), QStringLiteral("Temp Sensor 2"));
    QTest::mouseClick(f.Find<QLabel>("Label1_7"), Qt::LeftButton);
    QCOMPARE(f.probe.SelectedChannel(), 7);

    // The Info links open from the keyboard.
    f.window.ShowInfo();
    InfoDialog* info = f.probe.Info();
    auto* link = info->findChild<QLabel*>(QStringLiteral("Label4"));
    QVERIFY(link->focusPolicy() & Qt::TabFocus);
    QVERIFY(link->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
    info->show();
    info->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(info));
    // Tab from the dialog's first stop until the link has the focus.
    for (int i = 0; i < 8 && QApplication::focusWidget() != link; ++i) QTest::keyClick(info, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), link);
    // Inside the label, Tab goes to its link; Enter opens it.
    QTest::keyClick(link, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), link);
    QTest::keyClick(link, Qt::Key_Return);
    QCOMPARE(f.shell.opened, QStringList{QStringLiteral("https://ntd.example.org/")});
    info->close();
  }
};

}  // namespace nevo::test

QTEST_MAIN(nevo::test::ThemeTest)
#include "theme_test.moc"

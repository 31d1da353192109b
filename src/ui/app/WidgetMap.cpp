/*
 * Walks the live widget tree on a timer and writes it out as tab-separated text. Each tick calls
 * DescribeWidgets, which emits a line per visible top-level window and lets Describe recurse
 * through its children, parents before their descendants. No state is kept between ticks, so the
 * file stands for one moment alone.
 */
#include "ui/app/WidgetMap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include "platform/BoxText.h"
#include "ui/controls/CColorEdit.h"

namespace app {

namespace {

constexpr int kRewriteMs = 200;

// Keeps an entry on one line with its fields intact: a tab would split a field, a line end the
// entry. The CR LF pair is replaced first, otherwise it would come out as two "\n" marks instead
// of one.
QString Flat(QString text) {
  text.replace('\t', ' ');
  text.replace("\r\n", "\\n");
  text.replace('\n', "\\n");
  text.replace('\r', "\\n");
  return text;
}

QString Place(const QWidget* widget, const QRect& local) {
  const QPoint at = widget->mapToGlobal(local.topLeft());
  return QString("%1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(local.width()).arg(local.height());
}

QString TextOf(const QWidget* widget) {
  // CColorEdit is itself a QLineEdit, so it must be tested before the general case. Its model text
  // can be newer than text(), which follows through a queued refresh.
  if (const auto* box = qobject_cast<const ctl::CColorEdit*>(widget))  // as the box shows it
    return QString::fromStdString(plat::BoxTextToUtf8(box->GetWindowText()));
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    QString text = button->text();
    if (button->isCheckable()) text += button->isChecked() ? " [x]" : " [ ]";
    return text;
  }
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
  return {};
}

void Describe(const QWidget* widget, QString& out) {
  for (const QObject* child : widget->children()) {
    const auto* w = qobject_cast<const QWidget*>(child);
    // An invisible widget drops its whole subtree. A child that is a window is left out here
    // because DescribeWidgets reaches it as a top-level one.
    if (!w || !w->isVisible() || w->isWindow()) continue;
    if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i)
        out += QString("tab\t%1\t%2\t%3\n")
                   .arg(Flat(tabs->tabText(i)), Place(tabs, tabs->tabRect(i)))
                   .arg(i == tabs->currentIndex() ? 1 : 0);
    }
    const QString text = TextOf(w);
    // A container with neither name nor text gets no line, but its children are still visited.
    if (!w->objectName().isEmpty() || !text.isEmpty()) {
      out += QString("widget\t%1\t%2\t%3\t%4\t%5\n")
                 .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()), Place(w, w->rect()))
                 .arg(w->isEnabled() ? 1 : 0)
                 .arg(Flat(text));
    }
    Describe(w, out);
  }
}

}  // namespace

std::string DescribeWidgets() {
  QString out;
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    const QRect frame = window->geometry();
    out += QString("window\t%1\t%2\t%3 %4 %5 %6\t%7\n")
               .arg(Flat(window->windowTitle()), QString::fromLatin1(window->metaObject()->className()))
               .arg(frame.x())
               .arg(frame.y())
               .arg(frame.width())
               .arg(frame.height())
               .arg(window == QApplication::activeModalWidget() ? 1 : 0);
    Describe(window, out);
  }
  return out.toStdString();
}

void StartWidgetMap(const std::string& path) {
  if (path.empty()) return;
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, timer, [file = QString::fromStdString(path)] {
    QSaveFile out(file);
    // A failed open skips this round only; the next tick tries again.
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(QByteArray::fromStdString(DescribeWidgets()));
    out.commit();
  });
  timer->start(kRewriteMs);
}

}  // namespace app

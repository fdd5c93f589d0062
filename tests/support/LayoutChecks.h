#pragma once
// Checks of a laid-out sheet or panel: none of its controls covers another and each lies inside its window.

#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

namespace EmbloraTest {
/// The widget's frame in window's coordinates.
inline QRect frameIn(const QWidget* window, const QWidget* widget) {
  return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

/// What is wrong with where the widgets shown in window lie: the pairs whose frames overlap and those that
/// reach outside the window, by object name; empty when nothing is.
inline QStringList layoutFaults(const QWidget* window, const QList<QWidget*>& widgets) {
  QList<QWidget*> shown;
  for (QWidget* w : widgets)
    if (w && w->isVisibleTo(window)) shown << w;
  QStringList faults;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const QRect a = frameIn(window, shown[i]);
    if (!window->rect().contains(a)) faults << shown[i]->objectName() + " outside the window";
    for (qsizetype j = i + 1; j < shown.size(); ++j) {
      if (a.intersects(frameIn(window, shown[j])))
        faults << shown[i]->objectName() + " overlaps " + shown[j]->objectName();
    }
  }
  return faults;
}
}  // namespace EmbloraTest

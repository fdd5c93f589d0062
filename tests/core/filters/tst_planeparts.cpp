// The contours in which two fills differ, against a plain reading of what that means: split both paths at
// their moves, compare the contours in order, and give the bounds of each one that differs as it was and as it
// is (all of both when contours came or went; nothing at all when a point is not finite). Text-like paths of
// many contours with some moved, turned, reshaped, added, removed or broken.

#include "ECPlaneParts.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QtTest>
#include <cmath>
#include <functional>

namespace {
using Elements = QList<QPainterPath::Element>;

// Elements keep their order, so a curve stays as its control element followed by two data
// elements. The isEmpty test ensures there is a list to append to, and no contour is ever empty,
// which boundsOf needs. An empty path gives an empty list.
QList<Elements> contoursOf(const QPainterPath& path) {
  QList<Elements> out;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element& e = path.elementAt(i);
    if (e.type == QPainterPath::MoveToElement || out.isEmpty()) out.append(Elements());
    out.last().append(e);
  }
  return out;
}

QRectF boundsOf(const Elements& contour) {
  double x0 = contour[0].x, y0 = contour[0].y, x1 = x0, y1 = y0;
  for (const auto& e : contour) {
    x0 = std::min(x0, e.x);
    y0 = std::min(y0, e.y);
    x1 = std::max(x1, e.x);
    y1 = std::max(y1, e.y);
  }
  return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// The plain reading that changedContours is measured against. No value means a point was not
// finite, while an empty list means nothing differs; the two must not be confused.
std::optional<QList<QRectF>> expected(const QPainterPath& before, const QPainterPath& now) {
  for (const QPainterPath* p : {&before, &now}) {
    for (int i = 0; i < p->elementCount(); ++i) {
      if (!std::isfinite(p->elementAt(i).x) || !std::isfinite(p->elementAt(i).y)) return std::nullopt;
    }
  }
  const auto a = contoursOf(before), b = contoursOf(now);
  QList<QRectF> out;
  // Once the counts differ, contours can no longer be paired by position, so all the old bounds
  // are given, followed by all the new ones.
  if (a.size() != b.size()) {
    for (const auto& c : a) out.append(boundsOf(c));
    for (const auto& c : b) out.append(boundsOf(c));
    return out;
  }
  auto same = [](const Elements& x, const Elements& y) {
    if (x.size() != y.size()) return false;
    for (qsizetype i = 0; i < x.size(); ++i) {
      // Exact comparison without tolerance, so even a shift of 1e-9 counts as a change.
      if (x[i].type != y[i].type || x[i].x != y[i].x || x[i].y != y[i].y) return false;
    }
    return true;
  };
  for (qsizetype j = 0; j < a.size(); ++j) {
    if (same(a[j], b[j])) continue;
    out.append(boundsOf(a[j]));
    out.append(boundsOf(b[j]));
  }
  return out;
}

// A line of glyph-like contours: curved outer shapes and straight counters.
QPainterPath glyphs(int count) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (int i = 0; i < count; ++i) {
    const double x = 10 + i * 21.5;
    path.moveTo(x, 40);
    path.cubicTo(x + 4, 10, x + 14, 10, x + 18, 40);
    path.lineTo(x + 9, 52.25);
    path.closeSubpath();
    // Every third glyph, from the first, gets a rectangle as a contour of its own. The order is
    // thus glyph, rectangle, glyph, glyph, glyph, rectangle, and 12 glyphs make 16 contours.
    if (i % 3 == 0) path.addRect(x + 6, 30, 5.5, 7);
  }
  return path;
}

// The inverse of contoursOf. No closeSubpath is needed, because closing had already added the line
// back to the start as an element.
QPainterPath rebuilt(const QList<Elements>& contours) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (const auto& c : contours) {
    for (qsizetype i = 0; i < c.size(); ++i) {
      const auto& e = c[i];
      if (e.type == QPainterPath::MoveToElement) {
        path.moveTo(e.x, e.y);
      } else if (e.type == QPainterPath::LineToElement) {
        path.lineTo(e.x, e.y);
      } else if (e.type == QPainterPath::CurveToElement && i + 2 < c.size()) {
        // A curve takes three elements at once, so the index skips its two data elements; a curve
        // cut short at the end of the list is left out.
        path.cubicTo(e.x, e.y, c[i + 1].x, c[i + 1].y, c[i + 2].x, c[i + 2].y);
        i += 2;
      }
    }
  }
  return path;
}

using Change = std::function<QPainterPath(const QPainterPath&)>;

// Every contour picked by pick moved by (dx, dy) and, when turn is set, turned about its first point.
Change moved(std::function<bool(int)> pick, double dx, double dy, double turn = 0) {
  return [=](const QPainterPath& path) {
    QList<Elements> contours = contoursOf(path);
    for (int j = 0; j < contours.size(); ++j) {
      if (!pick(j)) continue;
      QTransform t;
      // QTransform applies the last call first: the contour goes to the origin, is turned by
      // degrees, then goes back with the offset added. The transform is complete before the loop
      // below overwrites the first point it was built from.
      t.translate(contours[j][0].x + dx, contours[j][0].y + dy)
          .rotate(turn)
          .translate(-contours[j][0].x, -contours[j][0].y);
      for (auto& e : contours[j]) {
        const QPointF p = t.map(QPointF(e.x, e.y));
        e.x = p.x();
        e.y = p.y();
      }
    }
    return rebuilt(contours);
  };
}
}  // namespace

class TestPlaneParts : public QObject {
  Q_OBJECT
 private slots:
  void changedContoursAreThoseThatDiffer_data();
  void changedContoursAreThoseThatDiffer();
};

void TestPlaneParts::changedContoursAreThoseThatDiffer_data() {
  QTest::addColumn<Change>("change");
  QTest::newRow("nothing") << Change([](const QPainterPath& p) { return p; });
  QTest::newRow("every other contour moved") << moved([](int j) { return j % 2 == 0; }, 3.25, 1);
  QTest::newRow("a few turned") << moved([](int j) { return j % 7 == 3; }, 0, 0, 17);
  QTest::newRow("all moved by a hair") << moved([](int) { return true; }, 1e-9, 0);
  QTest::newRow("a line became a curve") << Change([](const QPainterPath& p) {
    QList<Elements> contours = contoursOf(p);
    // Contour 4 is the outer shape of the fourth glyph, and its last element is the closing line.
    // Both control points and the end are put on the old end, so the drawn shape stays the same
    // and only the elements differ.
    Elements& c = contours[4];
    const auto end = c.takeLast();
    QPainterPath::Element control = end;
    control.type = QPainterPath::CurveToElement;
    QPainterPath::Element data = end;
    data.type = QPainterPath::CurveToDataElement;
    c.append(control);
    c.append(data);
    c.append(data);
    return rebuilt(contours);
  });
  QTest::newRow("a point added to one contour") << Change([](const QPainterPath& p) {
    QList<Elements> contours = contoursOf(p);
    QPainterPath::Element e = contours[5].last();
    e.type = QPainterPath::LineToElement;
    // The shift matters: QPainterPath::lineTo ignores a point equal to the current one, so an
    // exact repeat would vanish in rebuilt.
    e.x += 2;
    contours[5].append(e);
    return rebuilt(contours);
  });
  QTest::newRow("a contour removed") << Change([](const QPainterPath& p) {
    QList<Elements> contours = contoursOf(p);
    contours.removeAt(6);
    return rebuilt(contours);
  });
  QTest::newRow("a point not finite") << Change([](const QPainterPath& p) {
    QPainterPath q = p;
    // Element 9 belongs to the first rectangle: the first glyph takes elements 0 to 5 and its
    // rectangle 6 to 10.
    q.setElementPositionAt(9, std::nan(""), 3);
    return q;
  });
  QTest::newRow("a point infinite where both agree") << Change([](const QPainterPath& p) {
    QPainterPath q = p;
    q.setElementPositionAt(q.elementCount() - 1, HUGE_VAL, 3);
    return q;
  });
}

void TestPlaneParts::changedContoursAreThoseThatDiffer() {
  QFETCH(Change, change);
  for (const int count : {12, 300}) {
    QPainterPath before = glyphs(count);
    // Puts the infinity in both paths. Applying the change again below sets the same value, so the
    // paths agree, and a plain comparison would report no differences where no value is wanted.
    if (QByteArray(QTest::currentDataTag()) == "a point infinite where both agree") before = change(before);
    const QPainterPath now = change(before);
    ECPlaneList a, b;
    // Both planes have the same colour, so the outlines are all that can differ.
    a.append(ECPlaneList::fillPlane(before, QColor(20, 40, 200)));
    b.append(ECPlaneList::fillPlane(now, QColor(20, 40, 200)));
    const auto want = expected(before, now);
    const auto got = ECPlaneParts::changedContours(a, b);
    // Checks first that both give a list or both give none, since the next line reads the values.
    QCOMPARE(got.has_value(), want.has_value());
    if (want) QCOMPARE(*got, *want);
  }
}

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QGuiApplication app(argc, argv);
  TestPlaneParts t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_planeparts.moc"

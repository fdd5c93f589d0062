// The line dash sheet: the count pop-up and its fields, strict lengths, every edit written at once as a copy
// into every object that has a pattern, and the preview drawn in points.
#include "../sheets-support/SheetsTestSupport.h"

#include "ECGroupObject.h"
#include "ECPathObject.h"
#include "ECRectObject.h"
#include "EditLineDashSheet.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace SheetsTest;

namespace {
ECRef<ECLineDashDescriptor> dashOf(const ECObjectRef& o) {
  return ecObjectFromVariant<ECLineDashDescriptor>(o->valueForKey(QStringLiteral("lineDashDescriptor")));
}

ECRef<ECLineDashDescriptor> pattern(const QList<double>& lengths) {
  auto d = std::make_shared<ECLineDashDescriptor>();
  d->setDashLengths(lengths);
  return d;
}

struct Objects {
  DocumentWindow w;
  QList<ECObjectRef> list;
  explicit Objects(int count, const ECRef<ECLineDashDescriptor>& first = nullptr) {
    for (int i = 0; i < count; ++i) {
      auto rect = std::make_shared<ECRectObject>(w.container());
      rect->setFrame(QRectF(20 + 30 * i, 20, 25, 25));
      w.container()->addObject(rect);
      list << rect;
    }
    if (first) list.first()->setValueForKey(QStringLiteral("lineDashDescriptor"), ecVariantFromObject(first));
    w.forgetUndo();
  }
  EditLineDashSheet* open() {
    auto* sheet = new EditLineDashSheet(list);
    sheet->openAsSheetModalForWindow(w.window.get());
    QApplication::processEvents();
    return sheet;
  }
};

// Columns of the image's middle row darker than mid grey.
QString darkRunsOfMiddleRow(const QImage& image) {
  QString runs;
  const int y = image.height() / 2;
  bool dark = false;
  int length = 0;
  for (int x = 0; x < image.width(); ++x) {
    const bool d = qGray(image.pixel(x, y)) < 128;
    if (x > 0 && d != dark) {
      runs += QString::number(length) + (dark ? "d " : "l ");
      length = 0;
    }
    dark = d;
    ++length;
  }
  return runs + QString::number(length) + (dark ? "d" : "l");
}
}  // namespace

class TestLineDashSheet : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void solidObjectsShowNoFields() {
    Objects o(2);
    QPointer<EditLineDashSheet> sheet = o.open();
    QCOMPARE(sheet->lineDashCountPopUpButton()->currentData().toInt(), 0);
    QVERIFY(sheet->dashValueViews().isEmpty());
    QVERIFY(!sheet->currentLineDashDescriptor());
    const QImage preview = sheet->previewView()->renderedImage(QSize(200, 60));
    QCOMPARE(darkRunsOfMiddleRow(preview), QStringLiteral("200d"));
    sheet->close();
  }

  // The fields start from the first object's pattern and are spread evenly in equal slots 24 points from
  // the sides, 25 points below the preview, alternately line and gap; 70 points wide, or narrower where the
  // slots are (eight in the sheet's 560 points), so that neighbours never overlap.
  void fieldsAreLaidOutInEqualSlots_data() {
    QTest::addColumn<int>("count");
    for (int n : {1, 2, 3, 4, 7, 8}) QTest::newRow(qPrintable(QString::number(n))) << n;
  }
  void fieldsAreLaidOutInEqualSlots() {
    QFETCH(int, count);
    Objects o(1);
    QPointer<EditLineDashSheet> sheet = o.open();
    QComboBox* popUp = sheet->lineDashCountPopUpButton();
    popUp->setCurrentIndex(popUp->findData(count));
    sheet->lineDashCountPopUpButtonChanged();
    const QList<EditLineDashSheetDashValueView*> views = sheet->dashValueViews();
    QCOMPARE(views.size(), count);
    const int width = sheet->contentView()->width();
    const QRect preview = sheet->previewView()->geometry();
    const double slot = (width - 48.0) / count;
    const int fieldWidth = slot >= 70 ? 70 : int(slot) - 4;
    for (int k = 0; k < count; ++k) {
      const QRect frame = views[k]->geometry();
      QCOMPARE(frame.size(), QSize(fieldWidth, 55));
      if (k > 0) QVERIFY2(views[k - 1]->geometry().right() + 4 <= frame.left(), qPrintable(QString("view %1").arg(k)));
      QCOMPARE(frame.top(), preview.bottom() + 1 + 25);
      QCOMPARE(views[k]->index(), k);
      QCOMPARE(views[k]->isGap(), k % 2 == 1);
      QCOMPARE(views[k]->gapLabel()->text(), k % 2 ? QStringLiteral("Gap") : QStringLiteral("Line"));
      // Centred in slot k of the width less 24 points on each side.
      const double centre = 24 + slot * (k + 0.5);
      QVERIFY2(std::abs(frame.left() + fieldWidth / 2.0 - centre) <= 0.5,
               qPrintable(QString("view %1 at %2, slot centre %3").arg(k).arg(frame.left()).arg(centre)));
      // The field sits above its caption.
      QVERIFY(views[k]->textField()->geometry().bottom() < views[k]->gapLabel()->geometry().top());
    }
    QCOMPARE(dashOf(o.list.first())->dashLengthsCount(), count);
    sheet->close();
  }

  // A translated count title longer than its column pushes the pop-up aside, never under it; the measures
  // of the untranslated sheet stay where they are.
  void aLongerCountTitleMovesThePopUp() {
    Objects o(1);
    QPointer<EditLineDashSheet> sheet = o.open();
    auto* label = sheet->contentView()->findChild<QLabel*>(QStringLiteral("lineDashCountLabel"));
    QVERIFY(label);
    QComboBox* popUp = sheet->lineDashCountPopUpButton();
    QCOMPARE(label->geometry(), QRect(20, 16, 130, 26));
    QCOMPARE(popUp->geometry(), QRect(158, 16, 180, 26));
    QCOMPARE(sheet->previewView()->geometry(), QRect(20, 56, sheet->contentView()->width() - 40, 60));
    const QString title = label->text();
    label->setText(title + QString(int(title.size() * 0.4) + 1, QLatin1Char('W')));  // 40 % longer, wide letters
    sheet->contentView()->layout()->activate();
    QVERIFY2(popUp->geometry().left() > label->geometry().left() + label->sizeHint().width(),
             qPrintable(QString("label ends at %1, pop-up starts at %2")
                            .arg(label->geometry().left() + label->sizeHint().width())
                            .arg(popUp->geometry().left())));
    QCOMPARE(popUp->width(), 180);
    sheet->close();
  }

  void fewerLengthsRemoveTheLastFields() {
    Objects o(1, pattern({6, 3, 2, 3}));
    QPointer<EditLineDashSheet> sheet = o.open();
    QCOMPARE(sheet->lineDashCountPopUpButton()->currentData().toInt(), 4);
    QList<EditLineDashSheetDashValueView*> views = sheet->dashValueViews();
    QCOMPARE(views.size(), 4);
    QCOMPARE(views[0]->textField()->text(), QStringLiteral("6"));
    QCOMPARE(views[2]->textField()->text(), QStringLiteral("2"));
    QPointer<EditLineDashSheetDashValueView> third = views[2];
    sheet->setDashLengthsCount(2);
    QCOMPARE(sheet->dashValueViews(), views.mid(0, 2));
    QVERIFY(!third);
    QCOMPARE(dashOf(o.list.first())->dashLengths(), QList<double>({6, 3}));
    // Growing again adds fields with the new entries' lengths; the old fields keep their text.
    sheet->dashValueViews()[1]->textField()->setText("7.5");
    sheet->setDashLengthsCount(3);
    QCOMPARE(sheet->dashValueViews()[1]->textField()->text(), QStringLiteral("7.5"));
    QCOMPARE(sheet->dashValueViews()[2]->textField()->text(), QStringLiteral("4"));
    sheet->close();
  }

  void typedLengths_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::newRow("a length") << "12" << 12.0;
    QTest::newRow("a fraction") << "2.5" << 2.5;
    QTest::newRow("zero") << "0" << 1.0;
    QTest::newRow("negative") << "-3" << 1.0;
    QTest::newRow("below one") << "0.4" << 1.0;
    QTest::newRow("text") << "abc" << 1.0;
    QTest::newRow("empty") << "" << 1.0;
    QTest::newRow("not a number") << "nan" << 1.0;
    QTest::newRow("infinity") << "inf" << 1.0;
    QTest::newRow("a number then text") << "12px" << 1.0;
  }
  // Every keystroke writes the field's length, read strictly, into every object at once.
  void typedLengths() {
    QFETCH(QString, typed);
    QFETCH(double, stored);
    Objects o(3, pattern({8, 8}));
    QPointer<EditLineDashSheet> sheet = o.open();
    QLineEdit* field = sheet->dashValueViews()[1]->textField();
    field->setFocus();
    field->selectAll();
    if (typed.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
    else QTest::keyClicks(field, typed);
    for (const ECObjectRef& object : o.list) QCOMPARE(dashOf(object)->dashLengths(), QList<double>({8, stored}));
    sheet->close();
  }

  // Each object holds a copy of its own; the starting pattern is the first object's only.
  void everyObjectGetsItsOwnCopy() {
    auto other = pattern({20, 20});
    Objects o(3, pattern({5, 2}));
    o.list[2]->setValueForKey(QStringLiteral("lineDashDescriptor"), ecVariantFromObject(other));
    QPointer<EditLineDashSheet> sheet = o.open();
    QCOMPARE(sheet->currentLineDashDescriptor()->dashLengths(), QList<double>({5, 2}));
    QCOMPARE(dashOf(o.list[2])->dashLengths(), QList<double>({20, 20}));  // nothing written before an edit
    QTest::keyClicks(sheet->dashValueViews()[0]->textField(), "1");
    QSet<ECLineDashDescriptor*> distinct;
    for (const ECObjectRef& object : o.list) {
      ECRef<ECLineDashDescriptor> d = dashOf(object);
      QCOMPARE(d->dashLengths(), QList<double>({51, 2}));
      QVERIFY(d != sheet->currentLineDashDescriptor());
      distinct.insert(d.get());
    }
    QCOMPARE(distinct.size(), 3);
    // Changing one object's pattern changes no other.
    dashOf(o.list[0])->setDashLengthAtIndex(0, 3);
    QCOMPARE(dashOf(o.list[1])->dashLengths(), QList<double>({51, 2}));
    sheet->close();
  }

  void solidRemovesThePatternFromAll() {
    Objects o(3, pattern({5, 2}));
    QPointer<EditLineDashSheet> sheet = o.open();
    sheet->setDashLengthsCount(4);
    for (const ECObjectRef& object : o.list) QCOMPARE(dashOf(object)->dashLengthsCount(), 4);
    QComboBox* popUp = sheet->lineDashCountPopUpButton();
    popUp->setCurrentIndex(popUp->findData(0));
    sheet->lineDashCountPopUpButtonChanged();
    for (const ECObjectRef& object : o.list) QVERIFY(!dashOf(object) || dashOf(object)->isSolid());
    QVERIFY(sheet->dashValueViews().isEmpty());
    QCOMPARE(darkRunsOfMiddleRow(sheet->previewView()->renderedImage(QSize(120, 60))), QStringLiteral("120d"));
    sheet->close();
  }

  // Objects that have no pattern of their own (a group) are left out, first place included.
  void objectsWithoutAPatternAreSkipped() {
    Objects o(1);
    auto group = std::make_shared<ECGroupObject>(o.w.container());
    QVERIFY(!group->hasKey("lineDashDescriptor"));
    auto path = std::make_shared<ECPathObject>(o.w.container());
    path->setValueForKey(QStringLiteral("lineDashDescriptor"), ecVariantFromObject(pattern({9, 1})));
    auto* sheet = new EditLineDashSheet({group, path, o.list.first()});
    sheet->openAsSheetModalForWindow(o.w.window.get());
    QCOMPARE(sheet->objectsToEditLineDash().size(), 2);
    QCOMPARE(sheet->currentLineDashDescriptor()->dashLengths(), QList<double>({9, 1}));
    sheet->setDashLengthsCount(2);
    QCOMPARE(dashOf(o.list.first())->dashLengths(), QList<double>({9, 1}));
    sheet->close();
    // An empty selection opens a sheet that edits nothing.
    QPointer<EditLineDashSheet> empty = new EditLineDashSheet({});
    empty->openAsSheetModalForWindow(o.w.window.get());
    empty->setDashLengthsCount(3);
    QCOMPARE(empty->dashValueViews().size(), 3);
    empty->close();
  }

  // The preview strokes a 10-point line whose lengths are points, not pen widths.
  void previewDrawsLengthsInPoints_data() {
    QTest::addColumn<QList<double>>("lengths");
    QTest::addColumn<QString>("runs");
    QTest::newRow("10 and 5") << QList<double>({10, 5}) << "10d 5l 10d 5l 10d 5l 10d 5l 10d 5l 10d 5l 10d 5l 10d 5l 10d";
    QTest::newRow("odd count repeats") << QList<double>({20, 5, 10}) << "20d 5l 10d 20l 5d 10l 20d 5l 10d 20l 5d";
  }
  void previewDrawsLengthsInPoints() {
    QFETCH(QList<double>, lengths);
    QFETCH(QString, runs);
    EditLineDashSheetPreviewView view;
    view.setLineDashDescriptor(pattern(lengths));
    QCOMPARE(darkRunsOfMiddleRow(view.renderedImage(QSize(130, 40))).trimmed(), runs);
  }

  // What the user sees: the preview in the open sheet, grabbed as on screen, against a reference image.
  void previewMatchesTheReferenceImage() {
    Objects o(1, pattern({10, 5}));
    QPointer<EditLineDashSheet> sheet = o.open();
    QWidget* preview = sheet->previewView();
    const QImage shot = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString referencePath = QStringLiteral(EMBLORA_TEST_DATA_DIR "/dash-preview-10-5.png");
    if (qEnvironmentVariableIsSet("EMBLORA_WRITE_REFERENCES")) shot.save(referencePath);
    const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!reference.isNull(), qPrintable(referencePath));
    QCOMPARE(shot.size(), reference.size());
    QVERIFY(EmbloraTest::differingPixelShare(shot, reference, 16) < 0.002);
    sheet->close();
  }

  void okCloses() {
    Objects o(1);
    QPointer<EditLineDashSheet> sheet = o.open();
    sheet->setDashLengthsCount(2);
    QTest::keyClick(sheet->dashValueViews()[0]->textField(), Qt::Key_Return);
    settle();
    QVERIFY(!sheet);
    QCOMPARE(dashOf(o.list.first())->dashLengthsCount(), 2);
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestLineDashSheet test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_linedash.moc"

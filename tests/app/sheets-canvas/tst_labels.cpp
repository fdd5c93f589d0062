// The labels sheet: the container's labels as an editable list, Add and Remove, and one undo group for
// everything done while the sheet is open.
#include "../sheets-support/SheetsTestSupport.h"

#include "ColorWell.h"
#include "ECLabel.h"
#include "ECRectObject.h"
#include "EditLabelsSheet.h"
#include "TestSupport.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace SheetsTest;

namespace {
EditLabelsSheet* openSheet(DocumentWindow& w) {
  auto* sheet = new EditLabelsSheet(w.containerRef(), w.document);
  sheet->openAsSheetModalForWindow(w.window.get());
  QApplication::processEvents();
  return sheet;
}

// The reference is returned so that tests can change the label directly, behind the open sheet,
// and compare it by identity.
ECRef<ECLabel> addLabel(DocumentWindow& w, const QString& title) {
  auto label = std::make_shared<ECLabel>();
  label->setTitle(title);
  w.container()->addLabel(label);
  return label;
}

// Titles in the container's order, which is also the order of the rows in the sheet.
QStringList titles(ECObjectsContainer* c) {
  QStringList out;
  for (const auto& l : c->availableLabels()) out << l->title();
  return out;
}
}  // namespace

class TestLabelsSheet : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { ECRegisterCoreClasses(); }

  void listShowsTheLabels() {
    DocumentWindow w;
    ECRef<ECLabel> red = addLabel(w, "Red things");
    addLabel(w, "Others");
    auto rect = std::make_shared<ECRectObject>(w.container());
    w.container()->addObject(rect);
    // With one object on the first label and none on the second, the count column shows both the
    // singular text and the text for zero.
    red->assignLabelToObject(rect.get());
    w.forgetUndo();
    QPointer<EditLabelsSheet> sheet = openSheet(w);
    EditLabelsSheetLabelsModel* model = sheet->labelsModel();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->data(model->index(0, EditLabelsSheetLabelsModel::TitleColumn)).toString(), QStringLiteral("Red things"));
    QCOMPARE(model->data(model->index(0, EditLabelsSheetLabelsModel::ObjectsCountColumn)).toString(), QStringLiteral("1 object"));
    QCOMPARE(model->data(model->index(1, EditLabelsSheetLabelsModel::ObjectsCountColumn)).toString(), QStringLiteral("No objects"));
    // Each row has a well showing the label's colour, and the well edits it.
    auto* well = sheet->labelsTableView()->indexWidget(model->index(0, EditLabelsSheetLabelsModel::ColorColumn))->findChild<ColorWell*>();
    QVERIFY(well);
    QCOMPARE(well->color(), red->platformColor());
    well->takeColorFromPanel(QColor(250, 10, 10));
    QCOMPARE(red->platformColor(), QColor(250, 10, 10));
    // Titles are edited in the list; a change made elsewhere shows at once.
    QVERIFY(model->flags(model->index(0, EditLabelsSheetLabelsModel::TitleColumn)) & Qt::ItemIsEditable);
    // Editing row 1 through the model writes straight to the second label in the container,
    // without waiting for the sheet to close.
    QVERIFY(model->setData(model->index(1, EditLabelsSheetLabelsModel::TitleColumn), "Renamed"));
    QCOMPARE(titles(w.container()), QStringList({"Red things", "Renamed"}));
    red->setPlatformColor(QColor(1, 2, 3));
    // The same well object is read again, so it has to follow a change made on the label directly.
    QCOMPARE(well->color(), QColor(1, 2, 3));
    sheet->close();
  }

  void addSelectsTheNewLabel() {
    DocumentWindow w;
    addLabel(w, "First");
    w.forgetUndo();
    QPointer<EditLabelsSheet> sheet = openSheet(w);
    sheet->contentView()->findChild<QPushButton*>("addLabelButton")->click();
    QCOMPARE(w.container()->availableLabels().size(), 2);
    const QList<ECRef<ECLabel>> selected = sheet->selectedLabels();
    QCOMPARE(selected.size(), 1);
    // The new label is appended to the container, and the selection holds that very instance.
    QCOMPARE(selected.first(), w.container()->availableLabels().last());
    QCOMPARE(sheet->labelsModel()->rowCount(), 2);
    sheet->close();
  }

  void removeTakesTheLastSelected_data() {
    QTest::addColumn<QList<int>>("selectedRows");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("nothing selected") << QList<int>() << QStringList({"A", "B", "C", "D"});
    QTest::newRow("one") << QList<int>({1}) << QStringList({"A", "C", "D"});
    // Last means the row furthest down the list, not the label picked last: for rows 0 and 2, C
    // goes; for 3 and 1, D goes although B was picked after it.
    QTest::newRow("several: only the last") << QList<int>({0, 2}) << QStringList({"A", "B", "D"});
    QTest::newRow("selected out of order") << QList<int>({3, 1}) << QStringList({"A", "B", "C"});
  }
  void removeTakesTheLastSelected() {
    QFETCH(QList<int>, selectedRows);
    QFETCH(QStringList, remaining);
    DocumentWindow w;
    for (const char* t : {"A", "B", "C", "D"}) addLabel(w, t);
    w.forgetUndo();
    QPointer<EditLabelsSheet> sheet = openSheet(w);
    QList<ECRef<ECLabel>> chosen;
    // Keeps the picking order, so the row {3, 1} hands over D before B.
    for (int r : selectedRows) chosen << w.container()->availableLabels().at(r);
    sheet->setSelectedLabels(chosen);
    sheet->contentView()->findChild<QPushButton*>("removeLabelButton")->click();
    QCOMPARE(titles(w.container()), remaining);
    QCOMPARE(sheet->labelsModel()->rowCount(), remaining.size());
    sheet->close();
  }

  void cancelRestoresTheLabels() {
    DocumentWindow w;
    ECRef<ECLabel> a = addLabel(w, "A");
    ECRef<ECLabel> b = addLabel(w, "B");
    auto rect = std::make_shared<ECRectObject>(w.container());
    w.container()->addObject(rect);
    b->assignLabelToObject(rect.get());
    settle();
    // Taken after events have run, so it counts the finished setup steps. Cancel must come back to
    // this number, whatever it is.
    const int before = w.undo.undoCount();
    const QColor colorOfA = a->platformColor();
    QPointer<EditLabelsSheet> sheet = openSheet(w);
    sheet->labelsModel()->setData(sheet->labelsModel()->index(0, EditLabelsSheetLabelsModel::TitleColumn), "Renamed");
    settle();
    sheet->addLabel();
    settle();
    sheet->setSelectedLabels({b});
    // b is assigned to the rectangle, so its removal has to be undone for the object as well:
    // assignedLabel() is later compared with b itself, not with a label of the same title.
    sheet->removeLabel();
    // The colour is changed on the label and not through the sheet, but the group is open, so
    // Cancel takes it back too.
    a->setPlatformColor(Qt::green);
    settle();
    // Two labels plus one added minus one removed gives 2: the renamed A and the new one. That
    // equals the starting count, so the number alone wouldn't tell whether Cancel worked.
    QCOMPARE(titles(w.container()).size(), 2);
    sheet->contentView()->findChild<QPushButton*>("CancelButton")->click();
    settle();
    QVERIFY(!sheet);
    QCOMPARE(titles(w.container()), QStringList({"A", "B"}));
    QCOMPARE(a->platformColor(), colorOfA);
    QCOMPARE(rect->assignedLabel(), b);
    QCOMPARE(w.undo.undoCount(), before);
    QCOMPARE(w.undo.groupingLevel(), 0);
  }

  void cancelWithoutEditsUndoesNothingEarlier() {
    DocumentWindow w;
    addLabel(w, "Kept");
    settle();
    QCOMPARE(w.undo.undoCount(), 1);
    QPointer<EditLabelsSheet> sheet = openSheet(w);
    // The group is empty, and the step that added the label must survive Escape.
    QTest::keyClick(sheet->sheet(), Qt::Key_Escape);
    settle();
    QVERIFY(!sheet);
    QCOMPARE(titles(w.container()), QStringList({"Kept"}));
    QCOMPARE(w.undo.undoCount(), 1);
  }

  void closeLeavesOneStep() {
    DocumentWindow w;
    w.forgetUndo();
    QPointer<EditLabelsSheet> sheet = openSheet(w);
    sheet->addLabel();
    settle();
    // The second addition falls in a later round of events and still joins the same step: one undo
    // then empties the list.
    sheet->addLabel();
    settle();
    sheet->contentView()->findChild<QPushButton*>("OKButton")->click();
    settle();
    QCOMPARE(w.container()->availableLabels().size(), 2);
    QCOMPARE(w.undo.undoCount(), 1);
    QVERIFY(w.undo.undo());
    QVERIFY(w.container()->availableLabels().isEmpty());
  }
};

int main(int argc, char** argv) {
  EmbloraTest::isolateEnvironment();
  QApplication app(argc, argv);
  TestLabelsSheet test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_labels.moc"

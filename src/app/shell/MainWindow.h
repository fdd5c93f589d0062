#pragma once
// The document window. Its panels, canvas, toolbar and split views arrive with their own work; this
// first form shows the document's title, carries the menus and keeps the window frame per file.

#include "Document.h"
#include "ECTypes.h"

#include <QMainWindow>
#include <QPointer>

class ECDocument;
class MyDocument;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(MyDocument* document);
  ~MainWindow() override;

  MyDocument* myDocument() const;
  /// Hands the window the core document it shows (after loading and after a revert).
  void setDocument(const ECRef<ECDocument>& document);
  ECRef<ECDocument> document() const { return m_coreDocument.lock(); }

  /// The frame is kept per file name under "<file name>MainWindowRect"; an untitled document uses none.
  void restorePositionsWithFileName(const QString& fileName);
  void savePositionsWithFileName(const QString& fileName);
  static QString windowFrameKeyForFileName(const QString& fileName);
  void documentIsDoneLoadingMainWindow();
  void teardown();

  // Panel placement settings (the window's structure follows them).
  static QString subViewPlacementKeyForPreferencesForSubViewClassName(const QString& className);
  /// The setting's value; a missing setting reads as the panel's default placement.
  static int subViewPlacementForSubViewClassName(const QString& className);
  static int defaultSubViewPlacementForSubViewClassName(const QString& className);
  static QStringList subViewPlacementPossibleClassNames();
  static void setStandardSubViewPlacementValuesInPreferences();

 private:
  void buildMenus();
  QPointer<Document> m_document;
  ECWeak<ECDocument> m_coreDocument;
  bool m_tornDown = false;
};

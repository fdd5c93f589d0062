#pragma once
// A small document for the platform tests: its content is a text; edits go through the undo manager.

#include "Document.h"
#include "DocumentController.h"

#include <QWidget>

class TextDocument : public Document {
  Q_OBJECT
 public:
  QString text;
  bool failNextData = false;   // dataOfType answers nullopt
  bool emptyNextData = false;  // dataOfType answers empty data
  bool recovers = true;        // autosavesDrafts
  int windowsMade = 0;
  int reverts = 0;

  void edit(const QString& newText) {
    const QString old = text;
    text = newText;
    undoManager()->beginUndoGrouping();
    undoManager()->registerUndoWithTarget(this, [this, old] { edit(old); }, "Typing");
    undoManager()->endUndoGrouping();
  }

  ECOptionalError readFromData(const QByteArray& data, const QString& type) override {
    if (!data.startsWith("TEXT:"))
      return ECError::make("EmbloraDocument", 200, "not a text document", "This is not a text document");
    Q_UNUSED(type);
    text = QString::fromUtf8(data.mid(5));
    return std::nullopt;
  }
  std::optional<QByteArray> dataOfType(const QString&, ECError*) override {
    if (failNextData) return std::nullopt;
    if (emptyNextData) return QByteArray();
    return "TEXT:" + text.toUtf8();
  }
  QWidget* makeWindow() override {
    ++windowsMade;
    return new QWidget;
  }
  void documentDidRevert() override { ++reverts; }
  bool autosavesDrafts() const override { return recovers; }
};

/// A controller that records the quit instead of ending the test's event loop.
class TestController : public DocumentController {
  Q_OBJECT
 public:
  TestController() {
    registerDocumentType(EmbloraDocumentMimeType, [] { return new TextDocument; }, true, true, {"emblora"},
                         [](const QByteArray& head) { return head.startsWith("TEXT:"); });
    registerDocumentType("text/plain", [] { return new TextDocument; }, true, false, {"txt"});
  }
  int quits = 0;
  int willTerminate = 0;
  void applicationWillTerminate() override { ++willTerminate; }

 protected:
  void quitApplication() override { ++quits; }
};

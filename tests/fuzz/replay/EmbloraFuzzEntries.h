#pragma once
// The entry points through which outside data reaches the engine, one per reader, shared by the libFuzzer
// targets and by the replay test that runs every corpus file and every input ever found through them.
// Each entry reads its input as the application would and draws whatever it made into a small bitmap.

#include <QByteArray>
#include <QList>
#include <QString>

namespace EmbloraFuzz {
/// What a reader's input is, for the structured mutations.
enum class Input {
  Bytes,
  /// JSON text of stored objects (documents' contents, presets, brushes).
  Json,
  /// A document package: its contents in "document.json", resources beside them.
  DocumentPackage,
  /// Pasteboard data: a package of stored objects in "objects.json", resources beside them.
  PasteboardPackage,
};

struct Target {
  /// The name of the target's folders under tests/fuzz/corpus and tests/fuzz/found.
  const char* name;
  /// Reads data; answers whether it was accepted (a refusal with a clear error is a correct answer too).
  bool (*run)(const QByteArray& data);
  Input input = Input::Bytes;
};

/// Every reader of outside data.
const QList<Target>& targets();
const Target* target(const QString& name);
/// What a process needs once before any entry runs (an application object must exist already): no
/// settings of the user's, the classes registered.
void prepare();
}  // namespace EmbloraFuzz

#pragma once
// Every installed font face with the names the font browser shows and matches by. The list is read from
// fontconfig on a worker thread, once per run and again whenever Qt reports a changed font database; readers
// on the main thread get the last finished list and hear of a new one through facesDidChange.

#include <QFont>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

struct ECFontFace {
  /// ECTextContainer::fontNameForFont of the face: its PostScript name, else "family-style".
  QString fontName;
  /// The face's full name, else family and style.
  QString displayName;
  QString familyName;
  QString styleName;
  /// 100…900 (QFont::Weight) and QFont::Style; Qt falls back on them where the style name matches no face.
  int weight = QFont::Normal;
  int style = QFont::StyleNormal;

  /// The face at a size in points (the family and style Qt matches it by).
  QFont font(double pointSize) const;
  bool operator==(const ECFontFace&) const = default;
};

class ECFontCatalogue : public QObject {
  Q_OBJECT
 public:
  /// Produces the faces; runs on a worker thread and touches nothing shared.
  using Loader = std::function<QList<ECFontFace>()>;

  /// The installed fonts; the first call starts loading them.
  static ECFontCatalogue* sharedCatalogue();
  /// The shared catalogue loads from loader from now on (none: the installed fonts again), and reloads.
  static void setSharedLoader(Loader loader);

  explicit ECFontCatalogue(Loader loader, QObject* parent = nullptr);
  /// Waits for a running load; its result is dropped.
  ~ECFontCatalogue() override;

  /// The faces of the last finished load, each font name once (the first); empty before the first load.
  QList<ECFontFace> faces() const;
  bool isLoaded() const;
  /// Counts finished loads; a reader that kept derived data compares it to know that data is stale.
  int generation() const;
  /// Starts loading off the main thread; asked while a load runs, one more load follows it.
  void reload();
  /// Runs the event loop until a load has finished or the time ran out (command-line tools, tests).
  bool waitUntilLoaded(int timeoutMs = 30000);

  /// The scalable faces fontconfig lists, without faces that have no family.
  static QList<ECFontFace> installedFaces();

 signals:
  /// A load finished (main thread); a failed one keeps the previous faces.
  void facesDidChange();

 private:
  void loadDidFinish();

  Loader m_loader;
  QFutureWatcher<std::optional<QList<ECFontFace>>> m_watcher;
  QList<ECFontFace> m_faces;
  int m_generation = 0;
  bool m_loading = false;
  bool m_reloadPending = false;
};

#pragma once
// Pattern tiles for pattern fills. Patterns are immutable and shared between objects and copies; built-in
// patterns are generated images, imported ones keep the decoded image (never the file's path).

#include "ECObject.h"

#include <QImage>
#include <QString>
#include <QUrl>
#include <mutex>

class ECPattern : public ECObject {
  EC_CLASS_INFO
 public:
  ECPattern() = default;
  ECPattern(QString identifier, QImage tile, bool builtIn = false);

  /// Built-in patterns in display order; the same objects on every call of a run.
  static QList<ECRef<ECPattern>> allPatternPresets();
  /// The built-in pattern with that identifier, or null.
  static ECRef<ECPattern> presetWithIdentifier(const QString& identifier);
  /// The built-in pattern a new pattern fill gets, also the stand-in for a tile that cannot be read.
  static ECRef<ECPattern> defaultPattern();
  /// For archive readers: a shared reference to a pattern of class cls (or a base of it) resolved among the
  /// built-in patterns by identifier; a pattern reference naming no built-in pattern (and carrying no tile)
  /// answers defaultPattern(), logged; null for anything else.
  static ECObjectRef resolveSharedReference(const ECClassInfo& cls, const QString& identifier);
  /// Decodes a local image file (at most ECLimits::maxImageSide per side); null and logged when it
  /// cannot be read or is too large.
  static ECRef<ECPattern> initWithPatternImageURL(const QUrl& url);
  /// From encoded image bytes (archives, the clipboard), with the same limits. PNG bytes are kept as the
  /// pattern's imageData(), so writing it again stores the same bytes.
  static ECRef<ECPattern> patternWithImageData(const QByteArray& data, const QString& identifier);

  QString identifier() const { return m_identifier; }
  /// The tile, premultiplied ARGB; one tile covers tileSize() points.
  QImage tile() const { return m_tile; }
  /// Tile size in points (tiles are made at twice the density).
  QSizeF tileSize() const { return QSizeF(m_tile.width() / 2.0, m_tile.height() / 2.0); }
  /// A preview tile (64 × 64 pixels); any thread.
  QImage thumbnail() const;
  bool isBuiltIn() const { return m_builtIn; }
  /// PNG bytes of an imported tile, encoded once (empty for built-ins, which are found by identifier);
  /// any thread.
  QByteArray imageData() const;

 private:
  QString m_identifier;
  QImage m_tile;
  bool m_builtIn = false;
  mutable std::mutex m_imageDataMutex;
  mutable QByteArray m_imageData;
};

using ECPatternRef = ECRef<ECPattern>;

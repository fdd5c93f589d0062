#pragma once
// The clip-art library as the program sees it: categories of symbols, search, thumbnails and clip-art objects.
//
// The library is read once, on first use, from the first folder that has a catalog: the one given to
// setLibraryFolder(), "$EMBLORA_CLIPART_DIR", or "<program folder>/../share/emblora/clipart". Without a
// library every list is empty and libraryError() says why. All operations are safe from any thread.

#include "ECClipartLibrary.h"
#include "ECTypes.h"

#include <QFuture>
#include <QImage>
#include <QVariantMap>
#include <memory>

class ECPathClipartObject;

class ECClipartManager {
 public:
  // --- What the document and the clip-art browser call ----------------------------------------------------
  /// A fresh object (for no container, framed at its standard size at the origin) of a random symbol of the
  /// category; an empty key picks from all categories. None for an unknown key or an empty library. Uses the
  /// manager's seeded generator (see setRandomSeed).
  static ECRef<ECPathClipartObject> randomClipartECObjectInCategoryWithNameKey(const QString& nameKey);
  /// One map per category, in library order: "name" (QString), "nameKey" (QString), "thumbnail" (QImage,
  /// 64 × 64 pixels) and "clipartPresets" (an ECObjectList of fresh ECPathClipartObject, one per symbol; read it
  /// with ecObjectListFromVariant<ECPathClipartObject>). Fresh objects on every call.
  static QList<QVariantMap> allAvailableClipartsAsECObjects();

  // --- The library ------------------------------------------------------------------------------------------
  /// The loaded library (empty when none could be read). Shared and never changed once loaded.
  static std::shared_ptr<const ECClipartLibrary> library();
  /// Why the library is empty, or the damaged category files that were left out; none when all is well.
  static std::optional<ECError> libraryError();
  /// Reads the library from folder from now on (empty: back to the default places). Drops the loaded one.
  static void setLibraryFolder(const QString& folder);
  /// The folder the library was (or will be) read from; empty when none has a catalog.
  static QString libraryFolder();

  /// The symbols of one category, in library order; empty for an unknown key.
  static QList<ECClipartSymbol> symbolsInCategory(const QString& nameKey);
  /// Symbols whose name or keywords contain every word of text (case-insensitive; spaces, hyphens and
  /// punctuation separate words), best matches first: whole name, name start, name part, keyword. An empty nameKey searches all categories. Empty text: none.
  static QList<ECClipartSymbol> searchSymbols(const QString& text, const QString& nameKey = QString());
  /// The symbol with that identifier (an object's tempFilePath); none when the library has no such symbol.
  static std::optional<ECClipartSymbol> symbolWithIdentifier(const QString& identifier);
  /// A fresh object for a symbol: outline, identifier, the symbol's name as user name, standard size.
  static ECRef<ECPathClipartObject> objectForSymbol(const ECClipartSymbol& symbol);

  // --- Thumbnails -------------------------------------------------------------------------------------------
  /// The outline fitted (centred, 8 % margin) into side × side points at devicePixelRatio, filled with colour
  /// on transparency. Any thread.
  static QImage thumbnailForSymbol(const ECClipartSymbol& symbol, int side, qreal devicePixelRatio, const QColor& colour);
  /// The thumbnails of symbols, drawn on worker threads; results in the order of symbols.
  static QFuture<QImage> thumbnailsForSymbols(const QList<ECClipartSymbol>& symbols, int side, qreal devicePixelRatio,
                                             const QColor& colour);

  /// Seeds the generator behind randomClipartECObjectInCategoryWithNameKey (repeatable picks in tests).
  static void setRandomSeed(quint32 seed);
};

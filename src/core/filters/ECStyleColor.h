#pragma once
// One document colour of a style or style part: an owned colour handle, stable for the owner's life. The
// owner is the handle's delegate through this helper and announces its colour key on every change of the
// colour (re-point or components, whoever made it), so the carrying object redraws.
//
// Owners register two keys with ecStyleColorProperties: the handle (archived, copied deeply, so copies get
// a detached handle with a private colour) and the colour as a QColor convenience that writes through the
// handle and is still read from archives written when styles stored a plain colour under that key.

#include "ECClassInfo.h"
#include "ECColorHandle.h"

#include <QColor>
#include <functional>

class ECUndoManager;

class ECStyleColor final : public ECColorHandleDelegate {
 public:
  /// owner answers styleColorDidChange(key); initial is stored without announcing.
  template <class Owner>
  ECStyleColor(Owner& owner, const char* key, const QColor& initial)
      // The key stays a literal until a change: a style is made far more often than its colour changes.
      : ECStyleColor(initial, [&owner, key] { owner.styleColorDidChange(QString::fromLatin1(key)); }) {}
  ~ECStyleColor() override;
  ECStyleColor(const ECStyleColor&) = delete;
  ECStyleColor& operator=(const ECStyleColor&) = delete;

  /// Never null.
  ECColorHandleRef handle() const;
  /// The colour with alpha (components 0…1, so drawing never sees values above 1).
  QColor color() const;
  /// A change on behalf of the handle: a colour other handles use too is split off first. Invalid colours
  /// are ignored. Undoable where the handle's colour registers undo.
  void setColor(const QColor& color);
  /// As setColor, without announcing: the key's own write announces (the registry setter).
  void setColorQuietly(const QColor& color);
  /// Takes handle as the owner's (copies and archives fill a fresh owner); null is ignored.
  void adoptHandle(const ECColorHandleRef& handle);

  /// Keeps the handle out of colours containers; its undo goes to what provider answers at each write.
  void keepFree(std::function<ECUndoManager*()> provider);
  /// For a free handle: the manager that later edits through the handle register with.
  void setUndoManagerOfFreeHandle(ECUndoManager* manager);

  void colorInColorHandleDidChange(ECColorHandle* handle) override;

 private:
  ECStyleColor(const QColor& initial, std::function<void()> didChange);
  void write(const QColor& color);

  ECColorHandleRef m_handle;
  std::function<void()> m_didChange;
  std::function<ECUndoManager*()> m_freeUndoManager;
  int m_quiet = 0;
};

/// Registers handleKey (the handle) and colorKey (the QColor convenience, read from older archives) for
/// the ECStyleColor member of C.
template <class C>
ECClassBuilder<C>& ecStyleColorProperties(ECClassBuilder<C>& b, ECStyleColor C::*member, const char* handleKey,
                                          const char* colorKey) {
  b.template accessor<ECObjectRef>(
      handleKey, [member](const C& c) { return std::static_pointer_cast<ECObject>((c.*member).handle()); },
      [member](C& c, const ECObjectRef& h) { (c.*member).adoptHandle(std::dynamic_pointer_cast<ECColorHandle>(h)); },
      {.flags = ECPropertyArchived | ECPropertyCopied | ECPropertyOwned, .objectClass = &ECColorHandle::staticClassInfo()});
  // Not undoable by key: the colour registers its own undo where it belongs.
  b.template accessor<QColor>(
      colorKey, [member](const C& c) { return (c.*member).color(); },
      [member](C& c, const QColor& v) { (c.*member).setColorQuietly(v); }, {.flags = ECPropertyReadFromOlderArchives});
  return b;
}

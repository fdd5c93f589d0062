#pragma once
// A live copy of another object of the same container (its root): the instance draws the root's current
// content mapped into its own frame, with its own transform, opacity and styles on top.
//
// The link is held by identity while the document is open and archived by the root's uniqueIdentifier.
// A root that leaves the container's tree (deleted) leaves the instance an orphan: it draws nothing and
// its descriptions say so; undoing the deletion restores the link, because the identity is kept.

#include "ECBaseObject.h"
#include "ECLimits.h"
#include "ECObservation.h"

class ECInstanceObject : public ECBaseObject {
  EC_CLASS_INFO
 public:
  explicit ECInstanceObject(ECObjectsContainer* container = nullptr);

  /// The root while it is in the instance's container tree (or, for a detached copy, the snapshot taken
  /// with the copy); none for an orphan.
  ECRef<ECBaseObject> rootObjectOfInstance() const;
  /// Refused (answers false, nothing changes) for roots that are not valid or would make a cycle. Undoable.
  bool setRootObjectOfInstance(const ECRef<ECBaseObject>& root);
  /// The archived link.
  QString rootObjectUniqueIdentifier() const { return m_rootIdentifier; }
  /// True when a root was set but is not (or no longer) in the tree.
  bool isOrphan() const;

  /// NO for backgrounds, embedded documents and objects whose drawing already reaches back through
  /// instances (a cycle); YES otherwise.
  static bool isRootObjectValidForInstanceObject(const ECBaseObject* candidate);
  /// YES when an instance in container outside objects (and their descendants) has its root inside them
  /// (the container's delete warning asks this).
  static bool needsToWarnAboutOrphanedInstancesWhenDeletingObjects(const ECObjectsContainer& container,
                                                                   const ECBaseObjectList& objects);
  /// Whether drawing candidate would draw this instance (directly, through members or other instances).
  bool wouldCreateCycleWithRoot(const ECBaseObject* candidate) const;
  /// Links the instances among objects read (and their members) to the roots their identifiers name among
  /// them, then in container: a reference that would make drawing loop is dropped, with a warning. Answers
  /// the limit broken when a chain of instances is longer than it, or when the instances among the objects and
  /// the container's draw more than limits.maxInstanceExpansion objects beyond them (then nothing is linked);
  /// empty otherwise.
  static QString linkInstancesOfReadObjects(const ECBaseObjectList& objects, const ECArchiveLimits& limits,
                                            const ECObjectsContainer* container = nullptr);
  /// The limit that storing objects would break, as reading them again with limits would find it; empty when
  /// none.
  static QString limitProblemForStoringObjects(const ECBaseObjectList& objects, const ECArchiveLimits& limits);

  QString displayName() const override;
  QPainterPath computeLocalOutlinePath() const override;
  /// The outline is the root's.
  bool keepsOutline() const override { return false; }
  bool hasValidMaskRect() const override;
  void drawContent(QPainter& painter) const override;
  QVariantList propertyEditDictionaries() const override;
  /// Identifiers renewed by duplication: the caller re-targets links with retargetRoot.
  void retargetRoot(const QHash<QString, QString>& newIdentifierForOld);

 protected:
  void copyExtraStateInto(ECObject& target) const override;

 private:
  friend struct ECInstanceLinks;
  /// Backgrounds and embedded documents are never roots.
  static bool isRootKindValid(const ECBaseObject* candidate);
  ECRef<ECBaseObject> resolveRoot() const;
  QPainterPath computeOutlineFromRoot() const;
  void storeRoot(const ECRef<ECBaseObject>& root);
  // Follows every announced change of the root, so caches keyed by contentIsDirtyMagicNumber refresh.
  // Callers of the Locked forms hold the root link lock.
  void observeRootLocked(const ECRef<ECBaseObject>& root) const;
  void stopObservingRoot() const;
  void stopObservingRootLocked() const;
  void rootDidChange();

  QString m_rootIdentifier;
  // m_root, m_observedRoot and m_rootObservations are filled lazily from const getters that planning workers
  // call; they are read and written only under the root link lock.
  mutable ECWeak<ECBaseObject> m_root;
  // A detached copy draws from its own snapshot of the root, so workers never read the live root.
  ECRef<ECBaseObject> m_rootSnapshot;
  mutable ECWeak<ECBaseObject> m_observedRoot;
  mutable std::vector<ECObservation> m_rootObservations;

 public:
  ~ECInstanceObject() override;
  void teardown() override;
};

using ECInstanceObjectRef = ECRef<ECInstanceObject>;

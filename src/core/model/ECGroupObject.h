#pragma once
// A group of objects drawn together; members run back to front and combine by their combine modes.
// The group's frame is the union of its members' mask rectangles: moving or scaling it moves or scales them.

#include "ECBaseObject.h"

class ECGroupObject : public ECBaseObject {
  EC_CLASS_INFO
 public:
  explicit ECGroupObject(ECObjectsContainer* container = nullptr);
  ~ECGroupObject() override;

  /// Back to front (owned).
  const ECBaseObjectList& subObjects() const { return m_subObjects; }
  /// Appends front-most; re-homes; undoable when the group is in a container's tree.
  void addSubObject(const ECBaseObjectRef& object);
  /// Inserts before the member now at index (count appends).
  void addSubObject(const ECBaseObjectRef& object, int atIndex);
  /// Gap index (see ECObjectsContainer::reorderObject); negative = front-most.
  void reorderSubObject(const ECBaseObjectRef& object, int toIndex);
  /// All descendants, depth first, back to front.
  ECBaseObjectList collectAllSubObjectsRecursively() const;
  bool isAncestorOf(const ECBaseObject* object) const;
  /// Whether members combine with the members below them (plain groups do).
  virtual bool combinesMembers() const { return true; }
  /// At least one object, and all can join a new group.
  static bool canCreateGroupFromObjects(const ECBaseObjectList& objects);

  /// Layers-panel state: archived, not undoable.
  bool isCollapsed() const { return m_isCollapsed; }
  void setIsCollapsed(bool on) { setValueForKey(QStringLiteral("isCollapsed"), on); }

  QString displayName() const override;
  QPointF position() const override;
  QSizeF size() const override;
  QPainterPath canvasOutlinePath() const override;
  bool hasValidMaskRect() const override;
  QRectF transformedMaskRectWithAdditionalTransformToApply(std::optional<QTransform> extra) const override;
  void scaleByDelta(const QSizeF& factors) override;
  void moveByDelta(const QPointF& delta) override;
  void mirrorHorizontal() override;
  void mirrorVertical() override;
  bool supportsRotation() const override { return false; }
  /// The members' turn: the rotation of the first member that turns (through nested groups), 0 when none. A new
  /// one turns every member by the difference about the mean of their centres, in one undo step.
  double membersRotation() const;
  bool editsRotation() const override { return true; }
  void rotateAbout(const QPointF& pivot, double degrees) override;
  void drawContent(QPainter& painter) const override;
  void setObjectsContainer(ECObjectsContainer* container) override;
  void collectSelfAndDescendants(QList<ECRef<ECBaseObject>>& out) override;
  void renewUniqueIdentifiers() override;
  QVariantList propertyEditDictionaries() const override;
  void teardown() override;

  /// Raw list edits for the container's structural primitives (no undo, announces "subObjects"). Without
  /// tell the observers of "subObjects" are not told: the caller tells them once for many edits with
  /// tellMembersObservers, giving the list as it was before the first.
  void insertSubObjectRaw(const ECBaseObjectRef& object, int index, bool tell = true);
  int removeSubObjectRaw(const ECBaseObject* object, bool tell = true);
  void tellMembersObservers(const QVariant& old);

 protected:
  QPainterPath computeLocalOutlinePath() const override;
  /// The outline is the members'.
  bool keepsOutline() const override { return false; }
  void didCopy() override;
  void didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) override;
  void announceVisibilityChange(bool wasVisible) override;
  void storePosition(const QPointF& p) override;
  void storeSize(const QSizeF& s) override;
  void storeFrame(const QRectF& r) override;

 private:
  std::optional<double> turnOfMembers() const;
  void storeMembersRotation(double degrees);
  void storeSubObjects(const ECBaseObjectList& list);
  void announceMembersChange(bool heard, const QVariant& old);
  void mirrorMembers(bool horizontal);

  ECBaseObjectList m_subObjects;
  bool m_isCollapsed = false;
};

using ECGroupObjectRef = ECRef<ECGroupObject>;

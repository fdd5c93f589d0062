#pragma once
// Makes parts of an image transparent: an 8-bit mask of the image's pixel size (255 visible, 0 transparent)
// edited by a magic wand over superpixels, a brush, shapes, similar colours and expand/contract, with an
// undo of its own. Image pixels, y down; every point, radius and shape is clipped to the image.
//
// Superpixels are prepared on workers from a working copy of at most 2048 px a side; everything else runs on
// the main thread, and every callback arrives there, never after teardown. Memory stays within the mask,
// the working copy's labels and the undo budget: the image is read where it is, never copied at full size.

#include "ECImageDescriptor.h"
#include "ECSuperpixels.h"

#include <QObject>
#include <QPointF>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ECImageSegmentationMaskGenerator;

class ECImageSegmentationGeneratorDelegate {
 public:
  virtual ~ECImageSegmentationGeneratorDelegate() = default;
  /// After every change of the mask; changedRect holds every pixel that may differ (image pixels).
  virtual void imageSegmentationGeneratorDidUpdateResult(ECImageSegmentationMaskGenerator* generator,
                                                         const QRect& changedRect) {
    (void)generator, (void)changedRect;
  }
  /// Preparation progress, 0…1.
  virtual void imageSegmentationGeneratorRenderProgressChangedTo(ECImageSegmentationMaskGenerator* generator,
                                                                 double progress) {
    (void)generator, (void)progress;
  }
};

class ECImageSegmentationMaskGenerator : public QObject {
 public:
  static constexpr int maximumWorkingSide = 2048;
  static constexpr qint64 defaultUndoMemoryBudget = 256LL * 1024 * 1024;

  /// mask: an 8-bit (or any) image of the image's size, or none; another size counts as none.
  ECImageSegmentationMaskGenerator(const ECImageDescriptor& imageDescriptor,
                                   const std::optional<ECImageDescriptor>& maskImageDescriptor, int detailLevels = 3);
  ~ECImageSegmentationMaskGenerator() override;

  void setDelegate(ECImageSegmentationGeneratorDelegate* delegate) { m_delegate = delegate; }
  /// Prepares the superpixels on workers; the block runs on the main thread when they are ready (and not
  /// after teardown). Only the first call starts anything.
  void startWithCompletionBlock(std::function<void()> completion);
  bool isPrepared() const { return m_prepared; }
  void teardown();

  const ECImageDescriptor& imageDescriptor() const { return m_imageDescriptor; }
  QSize imageSize() const { return m_size; }
  /// The mask as an 8-bit descriptor, or none when there is none (fully visible).
  std::optional<ECImageDescriptor> maskImageDescriptor() const;
  /// The mask itself (Grayscale8, null when none); valid until the next change.
  const QImage& maskImage() const { return m_mask; }
  bool maskIsCompletelyOpaque() const { return m_mask.isNull() || m_nonOpaquePixels == 0; }
  /// 255 where the running preview changed the mask, 0 elsewhere (image size); none without a preview change.
  std::optional<ECImageDescriptor> previewMaskDifferenceMask() const;
  bool hasPreviewMaskDifference() const;
  /// The pixels the running preview has changed, bounded; empty without a preview change.
  QRect previewMaskDifferenceRect() const;
  /// Mask values (or, with difference, the preview's difference 0/255) of sourceRect sampled to size, nearest
  /// pixel: what a view shows without holding the mask at its own resolution.
  QImage sampledMask(const QRectF& sourceRect, const QSize& size, bool difference = false) const;

  bool canUndo() const;
  bool canRedo() const;
  bool canResetMask() const { return m_prepared && !maskIsCompletelyOpaque(); }
  bool canSelectSimilarColors() const { return m_prepared && !maskIsCompletelyOpaque(); }
  bool canExpandContract() const { return m_prepared && !maskIsCompletelyOpaque(); }
  void resetMask();
  void undo();
  void redo();

  /// A preview changes the mask live from the state at its start; done with false restores that state,
  /// with true keeps the result as one undo step.
  void startPreviewMode();
  bool isInPreviewMode() const { return m_previewMode; }
  void resetMaskBytesToStartOfPreviewMode();
  void doneWithPreviewModeAndKeepChanges(bool keep);
  /// In preview mode: takes the preview's changes back and forgets them (earlier steps stay). Otherwise
  /// forgets the newest undo step, leaving the mask as it is.
  void discardLastUndoStep();

  /// threshold 0…1: pixels touching the transparent area join it while their colour differs from the
  /// transparent pixel they grew from by at most threshold (RGBA distance over its largest value).
  void selectSimilarColorsWithThreshold(double threshold);
  void expandMaskByPixels(int pixels);
  void contractMaskByPixels(int pixels);

  /// Brackets one stroke of the wand or the brush: one undo step.
  void startManipulatingMaskBytes();
  void doneManipulatingMaskBytes(bool discard = false);

  /// Magic wand: every superpixel of the level (0 finest … 2 coarsest) with a pixel within radius of a point
  /// becomes transparent (add) or visible (remove).
  void addLabelsAtPointsToMask(const QList<QPointF>& points, int radius, int detailLevel);
  void removeLabelsAtPointsFromMask(const QList<QPointF>& points, int radius, int detailLevel);
  /// A round-capped, anti-aliased segment of the radius.
  void brushWithTargetPoint(const QPointF& target, const QPointF& from, int radius, bool makeTransparent);
  /// type 0 rectangle (two corners), 1 ellipse in them, 2 polygon; mode 0 the inside transparent, 1 the
  /// outside transparent, 2 the inside visible.
  void createShapeWithPoints(const QList<QPointF>& points, int shapeType, int combineMode);

  void setUndoMemoryBudget(qint64 bytes);
  qint64 undoMemoryBudget() const { return m_undoBudget; }
  qint64 undoMemoryInUse() const;
  int detailLevels() const { return int(m_levels.size()); }
  const ECSuperpixelLevel* superpixelLevel(int level) const;
  QSize workingSize() const { return m_workingSize; }

 private:
  struct Preparation;
  struct Step;
  struct Recording;

  bool toolsReady() const { return m_prepared && !m_tornDown && !m_size.isEmpty(); }
  void ensureMask();
  void beginChange();
  void backUp(const QRect& rect);
  void endChange(const QRect& changed);
  void commitRecording();
  void restoreRecording(Recording& recording);
  void recount(const QRect& rect);
  void applyStep(Step& step);
  void trimUndo();
  void report(const QRect& changed);
  void labelsAtPoints(const QList<QPointF>& points, int radius, int detailLevel, bool makeTransparent);
  void morphology(int pixels, bool expand);

  ECImageDescriptor m_imageDescriptor;
  QImage m_image;  // shares the descriptor's pixels
  QSize m_size;
  QImage m_mask;  // Grayscale8 of m_size, or null
  int m_requestedLevels = 3;
  ECSuperpixelLevel* levelFor(int level);
  std::vector<ECSuperpixelLevel> m_levels;
  QSize m_workingSize;
  std::vector<int> m_columnToWorking, m_rowToWorking;
  ECImageSegmentationGeneratorDelegate* m_delegate = nullptr;
  std::shared_ptr<Preparation> m_preparation;
  bool m_started = false;
  bool m_prepared = false;
  bool m_tornDown = false;

  // Non-opaque pixels per tile of the mask (64 × 64), so that opacity questions never scan the mask.
  int m_tilesX = 0, m_tilesY = 0;
  std::vector<int> m_tileNonOpaque;
  qint64 m_nonOpaquePixels = 0;

  std::vector<std::unique_ptr<Step>> m_undo, m_redo;
  std::unique_ptr<Recording> m_recording;
  int m_strokeDepth = 0;
  bool m_previewMode = false;
  qint64 m_undoBudget = defaultUndoMemoryBudget;
};

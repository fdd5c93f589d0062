#pragma once
// Shared state of the resolver's passes (one resolution at a time; never outlives resolve()).

#include "ECSVGDocument.h"
#include "ECSVGElement.h"
#include "ECSVGReader.h"
#include "ECSVGStyleSheet.h"
#include "ECSVGValues.h"

#include <QHash>
#include <QSet>
#include <array>

/// Computed style of one element. Inherited values flow from the parent; the rest are reset per element.
struct ECSVGStyle {
  // Inherited
  ECSVGPaint fill{ECSVGPaint::Color, QColor(Qt::black), {}};
  double fillOpacity = 1;
  Qt::FillRule fillRule = Qt::WindingFill;
  Qt::FillRule clipRule = Qt::WindingFill;
  ECSVGStroke stroke;
  QColor color = Qt::black;
  bool visible = true;
  QStringList fontFamilies{QStringLiteral("sans-serif")};
  double fontSize = 16;
  int fontWeight = 400;
  bool italic = false;
  double textAnchor = 0;  // 0 start, 0.5 middle, 1 end
  bool smallCaps = false;
  int fontStretch = 100;  // per cent of the normal width
  /// Extra advance after each letter and after each space, user units.
  double letterSpacing = 0, wordSpacing = 0;
  /// Which of the font's baselines lies on the text's y (dominant-baseline).
  enum Baseline : quint8 { Alphabetic, Middle, Central, Hanging, TextTop, TextBottom, Ideographic, Mathematical };
  Baseline dominantBaseline = Alphabetic;
  bool rightToLeft = false;
  /// writing-mode: lines run down the page (tb, vertical-rl and the like).
  bool vertical = false;
  /// How letters stand in vertical lines: by their script (upright for Han, kana and Hangul, turned for the
  /// rest), all upright or all turned (glyph-orientation-vertical, text-orientation).
  enum Orientation : quint8 { Mixed, Upright, Sideways };
  Orientation textOrientation = Mixed;
  /// Lines drawn with the text (text-decoration), of Decoration flags.
  enum Decoration : quint8 { Underline = 1, Overline = 2, LineThrough = 4 };
  quint8 textDecoration = 0;
  /// white-space: spaces kept as written; none where xml:space decides.
  std::optional<bool> preserveSpaces;
  /// image-rendering: pictures scaled smoothly, else by their nearest pixels.
  bool smoothImages = true;
  // currentColor is inherited as the keyword: a descendant's own colour applies.
  bool fillUsesCurrentColor = false;
  bool strokeUsesCurrentColor = false;
  /// Ids of the marker elements at the start, the middle vertices and the end (marker-start, -mid, -end).
  std::array<QString, 3> markers;
  /// paint-order: fill, stroke and markers in the order they are painted.
  enum PaintPart : quint8 { PaintFill, PaintStroke, PaintMarkers };
  std::array<PaintPart, 3> paintOrder{PaintFill, PaintStroke, PaintMarkers};
  // Not inherited
  double opacity = 1;
  bool displayNone = false;
  QString clipPathId;
  QString maskId;
  /// The filter property as written (filter references and functions); empty for none.
  QString filterValue;
  QColor stopColor = Qt::black;
  double stopOpacity = 1;
  bool overflowVisible = false;
  /// vector-effect: non-scaling-stroke (the line's width is in canvas units).
  bool nonScalingStroke = false;
  ECSVGNode::BlendMode blendMode = ECSVGNode::Normal;
  bool isolate = false;
  /// The transform attribute or property; none when the element has none (or it is malformed).
  std::optional<QTransform> transform;
  /// transform-origin as written, and whether it refers to the element's own bounds (transform-box).
  QString transformOrigin;
  bool transformFillBox = false;
  /// baseline-shift of this element's text, user units up (added to its text parent's).
  double baselineShift = 0;
  /// alignment-baseline: the baseline of this element's text that lies on its parent's.
  std::optional<Baseline> alignmentBaseline;
};

/// A mix-blend-mode or feBlend mode name; normal for anything else.
ECSVGNode::BlendMode ecSVGBlendMode(QStringView v);

struct ECSVGContext {
  /// User space → canvas.
  QTransform transform;
  /// The nearest viewport's size in user units (percentages refer to it).
  QSizeF viewport;
  /// Inside clip path content: only outlines count (their clip paths too); masks and filters are not applied.
  bool inClip = false;
};

/// The outermost viewport: the canvas size in points (none for a side the drawing does not give) and the
/// user space's place on the canvas.
struct ECSVGRootGeometry {
  std::optional<double> width, height;
  QTransform transform;
  /// In user units (percentages refer to it).
  QSizeF viewport;
  /// Canvas points per CSS pixel: 3/4 for a size in physical units, else 1.
  double pointsPerPixel = 1;
};

class ECSVGResolution {
 public:
  /// documentFolder (canonical; empty for none) is where images may be read from by path; imageDepth counts
  /// the drawings used as images that this one is inside.
  ECSVGResolution(const ECSVGLimits& limits, const ECSVGElement& root, QString documentFolder = {}, int imageDepth = 0);

  std::optional<ECSVGDocument> run(ECError* error);
  /// For a drawing used as an image: its own size in CSS pixels (none when it gives none), then its content
  /// with base applied after its own viewport's transform. Null when it cannot be resolved.
  std::optional<QSizeF> ownPixelSize();
  std::shared_ptr<ECSVGNode> resolveAsImage(const QTransform& base);
  int nodeCount() const { return m_nodes; }

  // Style (ECSVGResolver-Style.cpp)
  ECSVGStyle computeStyle(const ECSVGElement& e, const ECSVGStyle& parent, const ECSVGContext& ctx);
  double length(const ECSVGElement& e, const char* attribute, const ECSVGStyle& style, const ECSVGContext& ctx,
                ECSVGAxis axis, double fallback = 0) const;
  static double percentReference(const QSizeF& viewport, ECSVGAxis axis);

  // Paint (ECSVGResolver-Paint.cpp)
  ECSVGPaint parsePaint(QStringView value, const ECSVGStyle& current, const ECSVGPaint& inherited);
  /// The computed style of an element from its own ancestors (markers, patterns and stops inherit from where
  /// they are written, not from where they are used).
  ECSVGStyle styleInDocument(const ECSVGElement& e);
  /// What context-fill and context-stroke refer to while a marker's or a use's content resolves.
  struct ContextPaint {
    ECSVGPaint fill, stroke;
  };
  std::optional<ContextPaint> m_contextPaint;
  void warn(const QString& text);
  std::shared_ptr<const ECSVGGradient> gradient(const QString& id, const ECSVGContext& ctx);
  /// The element and those its href leads to while they are of its kind (at most 64, each once).
  QList<const ECSVGElement*> hrefChain(const ECSVGElement& first) const;
  /// An attribute from the first element of a chain that has it.
  static QString inheritedAttribute(const QList<const ECSVGElement*>& chain, const QString& key);
  /// The pattern of that id with its href chain's attributes and content; none when it is not a pattern.
  std::shared_ptr<const ECSVGPattern> pattern(const QString& id);
  /// Warns when a pattern painting node needs tiles finer or coarser than its picture can hold.
  void checkPatternTiles(const ECSVGNode& node);

  // Shapes, images, text (ECSVGResolver-Shapes.cpp, ECSVGResolver-Text.cpp)
  bool resolveShape(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx, ECSVGNode& node);
  bool resolveImage(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx, ECSVGNode& node);
  /// The picture (not a drawing) an href leads to, read as image elements are; null with a warning when none.
  QImage picture(const QString& href);
  bool resolveText(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx, ECSVGNode& node);

  // Structure (ECSVGResolver.cpp)
  std::shared_ptr<ECSVGNode> resolveElement(const ECSVGElement& e, const ECSVGStyle& parentStyle, const ECSVGContext& ctx);
  const ECSVGElement* elementById(const QString& id) const { return m_ids.value(id, nullptr); }
  bool countNode();
  bool failed() const { return m_error.has_value(); }

 private:
  void indexElements(const ECSVGElement& e, int depth);
  void prepare();
  ECSVGRootGeometry rootGeometry() const;
  std::shared_ptr<ECSVGNode> resolveRoot(const QTransform& transform, const QSizeF& viewport);
  QByteArray imageBytes(const QString& href);
  bool resolveSVGImage(const QByteArray& bytes, const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx,
                       ECSVGNode& node);
  QRectF imageViewport(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx, const QSizeF& own) const;
  void resolveChildren(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx, ECSVGNode& node);
  bool resolveMembersInBatches(const ECSVGContext& ctx, ECSVGNode& root);
  std::shared_ptr<ECSVGNode> resolveUse(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx);
  void resolveViewport(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx, const QRectF& viewport,
                       ECSVGNode& node);
  void applyClipAndMask(const ECSVGStyle& style, const ECSVGContext& ctx, ECSVGNode& node);
  // Painting order, markers, non-scaling lines (ECSVGResolver-Markers.cpp)
  std::shared_ptr<ECSVGNode> paintedShape(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGContext& ctx,
                                          std::shared_ptr<ECSVGNode> shape);
  std::shared_ptr<ECSVGNode> paintedText(const ECSVGStyle& style, std::shared_ptr<ECSVGNode> text);
  void appendMarkers(const ECSVGElement& e, const ECSVGStyle& style, const ECSVGNode& shape, ECSVGNode& group);
  std::shared_ptr<ECSVGNode> markerInstance(const ECSVGElement& marker, const ECSVGStyle& shapeStyle, const ECSVGNode& shape,
                                            const QPointF& at, double autoAngle);
  QTransform originAdjusted(const QTransform& local, const ECSVGStyle& style, const ECSVGContext& ctx, const QRectF& ownBox) const;
  std::optional<QPainterPath> clipPath(const QString& id, const ECSVGNode& target, const ECSVGContext& ctx);
  std::shared_ptr<const ECSVGNode> mask(const QString& id, const ECSVGNode& target, const ECSVGContext& ctx);
  // Filters (ECSVGResolver-Filters.cpp)
  /// The filter list of a filter property; none when it filters nothing (or is invalid, or names something
  /// that is not a filter: the element is drawn unfiltered).
  std::shared_ptr<const ECSVGFilter> filterList(const ECSVGStyle& style, const ECSVGNode& target,
                                                const ECSVGContext& ctx);
  std::shared_ptr<ECSVGFilter> filterElement(const ECSVGElement& element, const ECSVGNode& target,
                                             const ECSVGContext& ctx);
  std::shared_ptr<ECSVGFilter> filterFunction(QStringView name, QStringView arguments, const ECSVGNode& target,
                                              const ECSVGStyle& style);
  /// The primitive e into p (its subregion already there); false when e is no primitive.
  bool filterPrimitive(const ECSVGElement& e, const ECSVGNode& target, const ECSVGContext& ctx, const QRectF& box,
                       const QRectF& region, bool boxUnits, ECSVGFilterPrimitive& p);
  QRectF userBounds(const ECSVGNode& node) const;

  const ECSVGLimits& m_limits;
  const ECSVGElement& m_root;
  QString m_folder;
  int m_imageDepth = 0;
  bool m_prepared = false;
  ECSVGStyle m_rootStyle;
  ECSVGStyleSheet m_styleSheet;
  QHash<QString, const ECSVGElement*> m_ids;
  QHash<QString, std::shared_ptr<const ECSVGGradient>> m_gradients;
  QHash<QString, std::shared_ptr<const ECSVGPattern>> m_patterns;
  QSet<const ECSVGElement*> m_instantiating;  // <use> targets and markers being expanded (cycle guard)
  QStringList m_warnings;
  /// The root viewport's size in user units (percentages outside any other viewport refer to it).
  QSizeF m_rootViewport{100, 100};
  int m_markerInstances = 0;
  /// Groups being resolved only to measure their bounds (for transform-box), nested.
  int m_measuring = 0;
  QSet<const ECSVGElement*> m_referencing;  // clip paths and masks being resolved (cycle guard)
  int m_nodes = 0;
  int m_recursion = 0;
  ECOptionalError m_error;  // set on failure; resolving stops there
  friend struct ECSVGRecursionGuard;
  friend struct ECSVGReferenceGuard;
};

/// Marks a clip path or mask as being resolved, so that a reference back to it is left out.
struct ECSVGReferenceGuard {
  ECSVGReferenceGuard(ECSVGResolution& r, const ECSVGElement* e) : resolution(r), element(e) { resolution.m_referencing.insert(e); }
  ~ECSVGReferenceGuard() { resolution.m_referencing.remove(element); }
  ECSVGResolution& resolution;
  const ECSVGElement* element;
};

/// Counts resolution depth (uses, nested content) so that reference chains cannot exhaust the stack.
struct ECSVGRecursionGuard {
  explicit ECSVGRecursionGuard(ECSVGResolution& r) : resolution(r) { ++resolution.m_recursion; }
  ~ECSVGRecursionGuard() { --resolution.m_recursion; }
  bool tooDeep() const { return resolution.m_recursion > 256; }
  ECSVGResolution& resolution;
};

#pragma once
// The resolved SVG drawing: an immutable tree of groups, shapes, texts and images whose geometry is in
// canvas points (y down) through each node's transform, with every style already computed (inheritance,
// style sheets, currentColor, units, gradient references). Built by ECSVGResolver, drawn by ECSVGPainter
// and mapped to document objects by ECSVGImporter.

#include <QColor>
#include <QFont>
#include <QGradient>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <array>
#include <memory>
#include <optional>
#include <vector>

struct ECSVGNode;

struct ECSVGGradient {
  bool radial = false;
  /// Linear: start and end. Radial: centre (p1), focal point (p2), radius and focal radius; a focal circle
  /// outside the outer one draws the cone between them.
  QPointF p1, p2;
  double radius = 0, focalRadius = 0;
  /// Coordinates are fractions of the painted shape's bounding box (else user space of the shape).
  bool objectBoundingBox = true;
  QTransform gradientTransform;
  QGradient::Spread spread = QGradient::PadSpread;
  /// Positions 0…1 ascending; colours carry stop-opacity in their alpha.
  QGradientStops stops;
};

/// A pattern: its content repeated over tiles.
struct ECSVGPattern {
  /// The first tile in pattern space: fractions of the painted element's bounding box, or its user units.
  QRectF tile;
  bool tileInBoundingBox = true;
  /// Content coordinates are fractions of the bounding box (else user units); a view box overrides both.
  bool contentInBoundingBox = false;
  std::optional<QRectF> viewBox;
  /// preserveAspectRatio of the view box: stretched, or aligned (0 min, 0.5 mid, 1 max) and met or sliced.
  bool stretch = false, slice = false;
  double alignX = 0.5, alignY = 0.5;
  /// Pattern space → the painted element's user space.
  QTransform patternTransform;
  /// The content in its own coordinates; drawn in every tile, clipped to it.
  std::shared_ptr<const ECSVGNode> content;

  /// The first tile, in pattern space, for an element whose user-space bounds are box.
  QRectF tileFor(const QRectF& box) const;
  /// Content coordinates → pattern space for that tile.
  QTransform contentTransform(const QRectF& tile, const QRectF& box) const;
};

struct ECSVGPaint {
  enum Kind { None, Color, Gradient, Pattern };
  Kind kind = None;
  QColor color;
  std::shared_ptr<const ECSVGGradient> gradient;
  std::shared_ptr<const ECSVGPattern> pattern;
  bool isNone() const { return kind == None; }
};

struct ECSVGStroke {
  ECSVGPaint paint;
  double opacity = 1;
  /// In the node's user units.
  double width = 1;
  Qt::PenCapStyle cap = Qt::FlatCap;
  Qt::PenJoinStyle join = Qt::SvgMiterJoin;
  double miterLimit = 4;
  /// User units; empty = solid.
  QList<double> dashes;
  double dashOffset = 0;
};

struct ECSVGTextRun {
  QString text;
  /// Where the run's plain layout starts on its baseline, user units.
  QPointF origin;
  /// An installed family (fontconfig's choice for the drawing's list), as the run's text object carries it.
  QString family;
  double fontSize = 16;
  int weight = 400;  // CSS weight 100…900
  bool italic = false;
  bool smallCaps = false;
  int stretch = 100;
  /// Extra advance after each letter, user units.
  double letterSpacing = 0;
  ECSVGPaint fill;
  double fillOpacity = 1;
  ECSVGStroke stroke;
  /// Per code point of text, how far the letter's glyph origin lies from where the plain layout puts it (user
  /// units) and its turn about that origin (degrees clockwise). Empty when every letter stays in its place.
  QList<QPointF> letterShifts;
  QList<double> letterAngles;
  /// Per code point, the glyph's width along its line against its own (lengthAdjust="spacingAndGlyphs");
  /// empty when none is stretched.
  QList<double> letterStretches;
  /// The glyphs are bent along a path (textPath method="stretch"): only their outline holds them.
  bool bent = false;
  /// The glyph outlines so placed, user units (WindingFill); made once by the resolver.
  QPainterPath outline;
  /// Underlines, overlines and lines through the letters, placed as they are; painted as the glyphs.
  QPainterPath decoration;
  /// A font of the run's family and style at the given pixel size (device-independent).
  QFont font(int pixelSize) const;
  bool movesLetters() const { return !letterShifts.isEmpty() || !letterAngles.isEmpty(); }
};

/// One filter primitive; lengths in the filtered element's user units.
struct ECSVGFilterPrimitive {
  enum Kind {
    Blur,
    Offset,
    Flood,
    Composite,
    Merge,
    ColorMatrix,
    Blend,
    ComponentTransfer,
    DropShadow,
    Morphology,
    Tile,
    Image,
    Turbulence,
    DisplacementMap,
    ConvolveMatrix,
    DiffuseLighting,
    SpecularLighting
  };
  Kind kind = Blur;
  /// Inputs by name ("SourceGraphic", "SourceAlpha" or an earlier result; empty = the previous result).
  QString in, in2, result;
  QStringList mergeInputs;
  /// The primitive subregion's sides in user units; a side not given takes the default subregion's.
  std::optional<double> x, y, width, height;
  /// Works on linear-light colours (color-interpolation-filters linearRGB), else on sRGB.
  bool linearRGB = true;
  /// Blurs and drop shadows; negative means none.
  double stdDeviationX = 0, stdDeviationY = 0;
  /// Offsets and drop shadows.
  double dx = 0, dy = 0;
  /// Flood and drop shadow colour, lighting colour; with its opacity in its alpha.
  QColor flood;
  /// Composite: 0 over, 1 in, 2 out, 3 atop, 4 xor, 5 arithmetic (k1…k4). Blend: ECSVGNode::BlendMode.
  /// Morphology: 0 erode, 1 dilate. Turbulence: 0 turbulence, 1 fractal noise. Convolution and blur edges:
  /// 0 duplicate, 1 wrap, 2 none.
  int mode = 0;
  double k1 = 0, k2 = 0, k3 = 0, k4 = 0;
  /// Colour matrix: 20 values, row-major, on non-premultiplied colours 0…1. Convolution: the kernel, row-major.
  QList<double> matrix;
  /// Component transfer of red, green, blue and alpha.
  struct Transfer {
    enum Type { Identity, Table, Discrete, Linear, Gamma };
    Type type = Identity;
    QList<double> table;
    double slope = 1, intercept = 0, amplitude = 1, exponent = 1, offset = 0;
  };
  std::array<Transfer, 4> transfer;
  /// Morphology radii.
  double radiusX = 0, radiusY = 0;
  /// Turbulence.
  double baseFrequencyX = 0, baseFrequencyY = 0, seed = 0;
  int octaves = 1;
  bool stitchTiles = false;
  /// Displacement: scale and the channels (0 red … 3 alpha) that move along x and y.
  double scale = 0;
  int xChannel = 3, yChannel = 3;
  /// Convolution: kernel size, target cell, divisor (0: the kernel's sum) and bias.
  int orderX = 3, orderY = 3, targetX = 1, targetY = 1;
  double divisor = 0, bias = 0;
  bool preserveAlpha = false;
  /// Convolution and lighting: the distance between kernel cells (kernelUnitLength), user units; none for a
  /// pixel of the picture the filter is worked on.
  std::optional<std::pair<double, double>> kernelUnit;
  /// Lighting: surface scale, diffuse or specular constant, specular exponent and the light (user units).
  double surfaceScale = 1, lightingConstant = 1, specularExponent = 1;
  struct Light {
    enum Type { Distant, Point, Spot };
    Type type = Distant;
    double azimuth = 0, elevation = 0;
    double x = 0, y = 0, z = 0, pointsAtX = 0, pointsAtY = 0, pointsAtZ = 0;
    double spotExponent = 1;
    /// Degrees; none for an unlimited cone.
    std::optional<double> coneAngle;
  };
  Light light;
  /// feImage: what it draws, in canvas points (the filtered element's user space through its transform).
  std::shared_ptr<const ECSVGNode> image;
};

/// A filter chain and the region it draws into (canvas points).
struct ECSVGFilter {
  QRectF region;
  /// The region in the filtered element's user units (region is its canvas bounds).
  QRectF userRegion;
  /// The filter element's colour space (its primitives may each have their own).
  bool linearRGB = true;
  std::vector<ECSVGFilterPrimitive> primitives;
  /// The next filter of a filter list, which takes this one's result as its source.
  std::shared_ptr<const ECSVGFilter> next;
};

struct ECSVGNode {
  enum Kind { Group, Shape, Text, Image };
  /// What a shape was written as, so that the importer can keep rectangles and ellipses.
  enum ShapeKind { Path, Rect, Circle, Ellipse, Line, Polyline, Polygon };

  Kind kind = Group;
  QString id;
  /// User space → canvas points.
  QTransform transform;
  /// Group opacity ("opacity"), 0…1.
  double opacity = 1;

  // Shapes
  ShapeKind shapeKind = Path;
  /// In user units; the fill rule is set on the path.
  QPainterPath path;
  /// Rect: x, y, width, height and the corner radii; circle and ellipse: the bounding rectangle.
  QRectF shapeRect;
  QSizeF cornerRadii;
  ECSVGPaint fill;
  double fillOpacity = 1;
  ECSVGStroke stroke;

  // Texts
  std::vector<ECSVGTextRun> runs;

  // Images: the decoded pixels drawn into imageRect (user units), already fitted by preserveAspectRatio.
  QImage image;
  QRectF imageRect;
  /// The viewport that clips a sliced image (user units); empty when the image needs no clip.
  QRectF imageClip;
  /// Scaled smoothly, else by its nearest pixels.
  bool smoothImage = true;

  /// Clip outline in canvas points; none = unclipped.
  std::optional<QPainterPath> clip;
  /// Mask content (its luminance times alpha masks this node, or its alpha alone when the content's
  /// maskUsesAlpha is set), drawn in canvas points and clipped to the mask's region; none = unmasked.
  std::shared_ptr<const ECSVGNode> mask;
  /// On mask content: the mask is of type alpha.
  bool maskUsesAlpha = false;
  /// Filter effects applied to this node's drawing; none = unfiltered.
  std::shared_ptr<const ECSVGFilter> filter;
  /// How the node's drawing mixes with what lies below it in its isolated group (mix-blend-mode).
  enum BlendMode {
    Normal, Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn, HardLight, SoftLight, Difference, Exclusion,
    Hue, Saturation, Color, Luminosity
  };
  BlendMode blendMode = Normal;
  /// The group's members blend only with each other ("isolation: isolate").
  bool isolated = false;

  std::vector<std::shared_ptr<const ECSVGNode>> children;

  /// The geometry's bounds in canvas points (strokes excluded), over all descendants for groups.
  QRectF canvasBounds() const;
  /// The fill outline in canvas points (shapes and text).
  QPainterPath canvasPath() const;
  /// The outline of the text runs in user units.
  QPainterPath textPath() const;
};

struct ECSVGDocument {
  /// Canvas size in points, clamped to 1…16 384.
  QSizeF size;
  /// The drawing; its children are the file's top-level content.
  std::shared_ptr<const ECSVGNode> root;
  /// Nodes in the resolved tree (uses expanded).
  int nodeCount = 0;
  /// From this many nodes on, the trees read and resolved are freed on a worker once nothing needs them:
  /// freeing a large drawing's trees takes a noticeable part of importing it.
  static constexpr int freedElsewhereFromNodes = 2000;
  /// What was left out or drawn more coarsely than the file asks, for the user.
  QStringList warnings;
};

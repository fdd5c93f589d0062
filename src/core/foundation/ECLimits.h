#pragma once
// The limits of what a document may hold, for data that comes from outside (documents, clipboard data, SVG,
// images, linked documents). One set serves whatever makes content (the SVG importer, pasting, grouping)
// and the document writer and reader, so that whatever can be made can be saved and opened again: the
// writer refuses, before anything is written, exactly what the reader would.

#include <QtGlobal>

namespace ECLimits {
/// Levels of objects: a top-level object is on level 1, a member of a top-level group on level 2.
constexpr int maxNestingDepth = 64;
/// Objects of one document (groups and members of every level). What memory allows comes first
/// (ECMemoryBudget): this bounds what any one file may ask for.
constexpr int maxObjects = 1000000;
/// Levels of stored objects in one archive: the objects' levels plus room for what they hold (a style
/// holds a gradient, which holds steps, which hold colour handles, which hold colours).
constexpr int maxStoredDepth = maxNestingDepth + 16;
/// Stored objects of one archive of every kind: objects, styles, colours, gradients, labels, guides.
constexpr int maxStoredObjects = 20 * maxObjects;
/// Entries of one package: the contents, the thumbnail and one per distinct image or data blob.
constexpr int maxPackageEntries = 4 * maxObjects;
constexpr qint64 maxBlobBytes = 256LL * 1024 * 1024;
constexpr qint64 maxPackageBytes = 1024LL * 1024 * 1024;
constexpr int maxImageSide = 16384;
constexpr double minCanvasSide = 1.0;
constexpr double maxCanvasSide = 16384.0;
constexpr int maxLinkedDocumentDepth = 8;

/// Embedded copies one read expands, at every level together (each repeat of one counted): nested repeats
/// of stored data multiply, so depth alone does not bound them. The rest stay unread, as placeholders.
constexpr int maxEmbeddedDocuments = 1000;

constexpr int maxRenderSide = 15000;
constexpr int maxPreviewSide = 16384;

// What drawing one object may cost, whatever its size and values say: generous for design, cheap to draw.
/// Elements of one shape's outline.
constexpr int maxOutlineElements = 500000;
/// Lobes, teeth, spikes or steps a shape derives from its size (a flat frame of extreme aspect asked for
/// billions).
constexpr int maxDerivedRepeats = 4096;
/// Dashes along one line; a longer line's pattern is stretched to fit.
constexpr int maxDashes = 2000;
/// Lights of one shaded material (each is a term of every pixel's shading).
constexpr int maxLights = 16;
/// Styles of one object (each is drawn in full).
constexpr int maxStylesPerObject = 12;

// Links between objects.
/// Instances one inside another (an instance of an instance of …): what drawing the outermost goes through.
constexpr int maxInstanceChain = 64;
/// Objects a document's instances draw beyond its own objects, each counted once per instance that draws it:
/// instances of groups of instances multiply, so a small file could draw any number. As many as a document
/// may hold: the objects themselves never count against it, so that any document within the object limit (and
/// the memory it needs) may hold instances, and a document draws at most twice what the largest one holds.
constexpr int maxInstanceExpansion = maxObjects;
}  // namespace ECLimits

/// What one archive may hold, as the document writer and reader count it (smaller in tests).
struct ECArchiveLimits {
  /// Objects of every level.
  int maxObjects = ECLimits::maxObjects;
  /// Levels of objects: a top-level object is on level 1.
  int maxNestingDepth = ECLimits::maxNestingDepth;
  /// Stored objects of every kind.
  int maxStoredObjects = ECLimits::maxStoredObjects;
  /// Levels of stored objects of every kind.
  int maxStoredDepth = ECLimits::maxStoredDepth;
  /// Objects the instances draw beyond the objects themselves (ECLimits::maxInstanceExpansion).
  int maxInstanceExpansion = ECLimits::maxInstanceExpansion;
  /// Bytes reading may take for its objects (ECMemoryBudget); below zero, what the system has.
  qint64 memoryBytes = -1;
};

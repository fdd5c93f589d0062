/*
 * Combines outlines by mode, trying lib2geom first and Qt's own path operations when that gives no
 * usable result. combine() is the step the rest builds on: unite() applies it to pairs, and
 * combineAll() walks a stack of layers from the bottom up, mixing united runs with single
 * subtract, intersect or exclude steps. combinedOutlineOfMembers() turns group members into such
 * layers, and skips the booleans when membersNeedBooleans() finds that adding is enough. The
 * helpers hold no state besides a flag that limits one log message.
 */
#include "ECPathBoolean.h"

#include "ECGeomModule.h"
#include "ECLogging.h"

#include <cmath>
#include <mutex>
#include <optional>

namespace {
// --- Engines ---------------------------------------------------------------------------------------------------

QPainterPath qtCombine(const QPainterPath& a, const QPainterPath& b, int mode) {
  QPainterPath out;
  switch (mode) {
    case ECCombineSubtract: out = a.subtracted(b); break;
    case ECCombineIntersect: out = a.intersected(b); break;
    // QPainterPath has no exclusive-or of its own, so it is built as what a has alone joined with
    // what b has alone.
    case ECCombineExclude: out = a.subtracted(b).united(b.subtracted(a)); break;
    default: out = a.united(b); break;
  }
  // Set after the switch, because each assignment to out also replaces its fill rule.
  out.setFillRule(Qt::OddEvenFill);
  return out;
}

// lib2geom can answer wrongly without an error when operands share whole edges (identical shapes, for
// one): results whose bounds break what the operation allows go to the other engine.
bool plausible(const QPainterPath& out, const QPainterPath& a, const QPainterPath& b, int mode) {
  const QRectF ra = a.boundingRect(), rb = b.boundingRect(), ro = out.boundingRect();
  // One percent of the longest side of either operand, with sides below 1 counted as 1. Operands
  // of 300 × 200 and 50 × 50 allow 3 points of slack.
  const double tolerance = 0.01 * std::max({1.0, ra.width(), ra.height(), rb.width(), rb.height()});
  auto within = [&](const QRectF& inner, const QRectF& outer) {
    // An empty inner rectangle passes, since a subtraction or intersection may rightly leave
    // nothing. A union has to test for emptiness separately.
    return inner.isEmpty() || outer.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(inner);
  };
  switch (mode) {
    case ECCombineSubtract: return within(ro, ra);
    case ECCombineIntersect: return within(ro, ra) && within(ro, rb);
    case ECCombineExclude: return within(ro, ra.united(rb));
    // A union is bounded from both sides: it may not reach past the operands, nor fall short of
    // them. For squares spanning x 0 to 100 and 50 to 150 the slack is 1, so a result ending at x
    // = 100 is rejected.
    default: {
      const QRectF all = ra.united(rb);
      return !out.isEmpty() && within(ro, all) && within(all, ro);
    }
  }
}

std::optional<QPainterPath> geomCombine(const QPainterPath& a, const QPainterPath& b, int mode) {
  QString missing;
  ECGeomModule* module = ECGeomModule::shared(&missing);
  if (!module) {
    // The lookup runs for every pair combined, so the reason for a missing module is logged once
    // per process.
    static std::once_flag once;
    std::call_once(once, [&] { ECLogging::logFromClassName(QStringLiteral("ECPathBoolean"), ECLogging::Information, missing); });
    return std::nullopt;
  }
  QPainterPath out;
  // An implausible result is reported just like a failed one, so combine() has a single fallback
  // path.
  if (!module->combine(a, b, mode, &out) || !plausible(out, a, b, mode)) return std::nullopt;
  return out;
}
}  // namespace

QPainterPath ECPathBoolean::combine(const QPainterPath& below, const QPainterPath& above, int mode, ECPathBooleanEngine engine) {
  // Normalised before either engine runs, so the default branches further down stand for adding
  // alone.
  if (mode < ECCombineAdd || mode > ECCombineExclude) mode = ECCombineAdd;
  if (engine == ECPathBooleanEngine::Geom) {
    if (auto result = geomCombine(below, above, mode)) return *result;
    ECLogging::logFromClassName(QStringLiteral("ECPathBoolean"), ECLogging::Debug,
                                QStringLiteral("lib2geom could not combine; using flattened outlines"));
  }
  return qtCombine(below, above, mode);
}

// Each round joins neighbours and carries an odd last path over unchanged, so the order is kept.
// Five paths become three, then two, then one, in four calls of combine(). A single path comes
// back as it is, with its own fill rule.
QPainterPath ECPathBoolean::unite(const QList<QPainterPath>& paths, ECPathBooleanEngine engine) {
  if (paths.isEmpty()) return QPainterPath();
  QList<QPainterPath> level = paths;
  while (level.size() > 1) {
    QList<QPainterPath> next;
    next.reserve(level.size() / 2 + 1);
    for (int i = 0; i + 1 < level.size(); i += 2) next.append(combine(level[i], level[i + 1], ECCombineAdd, engine));
    if (level.size() % 2) next.append(level.last());
    level = std::move(next);
  }
  return level.first();
}

// Each pass consumes at least one layer. For A add, B add, C subtract, D add, E add: A and B are
// united, C is taken away from that, then D and E are united and added.
QPainterPath ECPathBoolean::combineAll(const QList<QPair<QPainterPath, int>>& layers, ECPathBooleanEngine engine) {
  QPainterPath result;
  int i = 0;
  while (i < layers.size()) {
    // A run of adding layers is united on its own first (balanced), then joins what lies below.
    QList<QPainterPath> run;
    // Taken before the run grows. It lets the bottom outline into the run whatever its mode; the
    // run.isEmpty() test beside it keeps that exception from reaching the second outline.
    const bool first = i == 0;
    while (i < layers.size() && (layers[i].second == ECCombineAdd || (first && run.isEmpty()))) run.append(layers[i++].first);
    if (!run.isEmpty()) {
      const QPainterPath united = unite(run, engine);
      result = first ? united : combine(result, united, ECCombineAdd, engine);
      continue;
    }
    // Reached with a layer that does not add and has something below it. It must act on the result
    // so far, so it cannot be grouped with its neighbours.
    result = combine(result, layers[i].first, layers[i].second, engine);
    ++i;
  }
  return result;
}

// The first member taking part is exempt, as combineAll() ignores its mode too. The test for which
// members take part must match the one in combinedOutlineOfMembers(), or the two would disagree on
// which member is first.
bool ECPathBoolean::membersNeedBooleans(const ECBaseObjectList& members) {
  bool firstSeen = false;
  for (const auto& m : members) {
    if (!m || !m->hasValidMaskRect()) continue;
    if (firstSeen && m->enclosingGroupObjectCombineMode() != ECCombineAdd) return true;
    firstSeen = true;
  }
  return false;
}

QPainterPath ECPathBoolean::combinedOutlineOfMembers(const ECBaseObjectList& members, ECPathBooleanEngine engine) {
  QList<QPair<QPainterPath, int>> layers;
  for (const auto& m : members) {
    if (!m || !m->hasValidMaskRect()) continue;
    layers.append({m->canvasOutlinePath(), m->enclosingGroupObjectCombineMode()});
  }
  if (!membersNeedBooleans(members)) {
    // Only adding members: the filled union draws the same as the plain sum, so spare the booleans.
    QPainterPath sum;
    // Where two outlines running the same way overlap, the winding number is 2 and the area stays
    // filled; odd-even would turn the overlap into a hole.
    sum.setFillRule(Qt::WindingFill);
    for (const auto& l : layers) sum.addPath(l.first);
    return sum;
  }
  return combineAll(layers, engine);
}

/*
 * Makes recoloured variants of a container's design and writes a chosen one back to it. Analysis
 * counts the colours behind the object handles, gathers similar ones under their most used member
 * as leader, and records which contrasts must survive. Regeneration copies the container, pairs
 * its colours with those of each copy, and places a random draw into them under those contrasts.
 * Each draw is kept beside its suggestion under the same index, so fixing a colour recomposes the
 * suggestions without new random numbers. Work and reports are queued as zero-delay timers,
 * guarded by a serial number and two flags, and need start() first.
 */
#include "ECObjectsContainerColorDesignSuggestionGenerator.h"

#include "ECBaseObject.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "ECLocalized.h"
#include "ECUndoManager.h"
#include "OVColorHelper.h"
#include "OVRandomHelper.h"

#include <QHash>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using AdjustableColor = ECObjectsContainerColorDesignSuggestionGeneratorAdjustableColor;
using Generator = ECObjectsContainerColorDesignSuggestionGenerator;
using Member = ECColorDesignSuggestionMember;

namespace {
// Mutual contrasts are kept among this many of the most used groups: the pairs grow with its square, and a
// design of thousands of colours would otherwise take seconds per suggestion. Every group keeps its contrast
// against the canvas background.
constexpr int kContrastPairGroups = 48;
// Random sets tried per suggestion until one keeps every contrast; the last one is taken as it is.
constexpr int kDrawAttempts = 8;
// Randomised saturation and value stay out of the muddy and the black.
constexpr float kLowestRandomSaturation = 0.25f;
constexpr float kLowestRandomValue = 0.3f;

float wrapHue(float h) {
  if (!std::isfinite(h)) return 0;
  float w = h - std::floor(h);
  return w >= 1.0f ? 0.0f : w;
}

// The finite test comes first because std::clamp would hand a NaN straight through. Infinity
// therefore ends at 0 as well, not at 1.
float clampUnit(float x) { return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f; }

// HSV is worked out once here and kept beside RGB, because recolorMembers measures its shifts from
// these stored values.
Member memberOfComponents(float r, float g, float b, float a, int usage) {
  Member m;
  m.r = r, m.g = g, m.b = b, m.a = a;
  const OVHSVComponents hsv = convertRGBtoHSV(r, g, b);
  m.h = hsv.h, m.s = hsv.s, m.v = hsv.v;
  m.usageCount = usage;
  return m;
}

float luminanceOf(const OVRGBComponents& c) { return relativeLuminanceOfRGB(c.r, c.g, c.b); }

// The colour handles of each object of the container, each object's own (group members come on their own).
template <typename F>
void forEachObjectsHandles(const ECObjectsContainer& container, F&& body) {
  for (const auto& object : container.allObjectsIncludingSubObjects()) {
    if (object) body(ECColorsContainer::colorHandlesOwnedBy(*object, &ECBaseObject::staticClassInfo()));
  }
}

// The colour handles of each object of a container, in tree order (nested objects on their own).
using HandlesByObject = QList<QList<ECRef<ECColorHandle>>>;
// A null object still adds an empty list. pairColorsOfCopy matches objects by position, so leaving
// one out would shift every later object against the copy.
HandlesByObject handlesByObject(const ECObjectsContainer& container) {
  HandlesByObject out;
  for (const auto& object : container.allObjectsIncludingSubObjects())
    out.append(object ? ECColorsContainer::colorHandlesOwnedBy(*object, &ECBaseObject::staticClassInfo())
                      : QList<ECRef<ECColorHandle>>());
  return out;
}

// The source's colours paired with those of a deep copy of it, through their handles in tree order (from
// handles, the source's as handlesByObject gives them). A copy merges equal colours; where it merged two of
// the source's colours that differ as objects, the later one's handles get a colour of their own again, so
// each of the source's colours keeps one colour in the copy.
QHash<const ECColor*, ECColorRef> pairColorsOfCopy(const HandlesByObject& from, const ECObjectsContainer& copy) {
  QHash<const ECColor*, ECColorRef> paired;
  QHash<const ECColor*, const ECColor*> owners;  // copy's colour → the source colour it stands for
  const ECBaseObjectList copyObjects = copy.allObjectsIncludingSubObjects();
  const qsizetype count = std::min(from.size(), copyObjects.size());
  for (qsizetype i = 0; i < count; ++i) {
    if (!copyObjects[i]) continue;
    const auto& sourceHandles = from[i];
    const auto to = ECColorsContainer::colorHandlesOwnedBy(*copyObjects[i], &ECBaseObject::staticClassInfo());
    // Handles can be matched by index only when both objects have equally many. A colour seen only
    // in skipped objects gets no pair, and looking it up later yields a null reference.
    if (sourceHandles.size() != to.size()) continue;
    for (qsizetype j = 0; j < sourceHandles.size(); ++j) {
      const ECColor* original = sourceHandles[j]->color().get();
      ECColorRef target = to[j]->color();
      // A source colour met before must lead to the same copy colour at every handle. Take source
      // handles A, B, B where A and B have equal components and the copy uses X for all three: A
      // pairs with X, the first B gets a new colour Y because X belongs to A, and the second B is
      // moved from X to Y here.
      if (const auto known = paired.constFind(original); known != paired.constEnd()) {
        if (known.value() != target) to[j]->setColor(known.value());
        continue;
      }
      if (const auto owner = owners.constFind(target.get()); owner != owners.constEnd() && owner.value() != original) {
        target = sourceHandles[j]->color()->copyAs<ECColor>();
        to[j]->setColor(target);
      }
      owners.insert(target.get(), original);
      paired.insert(original, target);
    }
  }
  return paired;
}

// The exact components as a key, -0 and +0 alike.
using ComponentsKey = std::pair<quint64, quint64>;
// Packs the bit patterns of the four floats into two 64-bit halves, so only exactly equal
// components match; a difference in the last bit makes another key. Adding +0 turns -0 into +0,
// whose bits would otherwise differ although the numbers are equal.
ComponentsKey componentsKey(float r, float g, float b, float a) {
  auto bits = [](float v) {
    v += 0.0f;
    quint32 out = 0;
    std::memcpy(&out, &v, sizeof out);
    return quint64(out);
  };
  return {(bits(r) << 32) | bits(g), (bits(b) << 32) | bits(a)};
}
}  // namespace

// --- Adjustable colour ---------------------------------------------------------------------------------------

const ECClassInfo& AdjustableColor::staticClassInfo() {
  using C = AdjustableColor;
  // Not archived and never made from a name: the registry only serves observation.
  static const ECClassInfo* info =
      ECClassBuilder<C>("ECObjectsContainerColorDesignSuggestionGeneratorAdjustableColor", &ECObject::staticClassInfo())
          .accessor<ECObjectRef>("originalColor",
                                 [](const C& c) { return std::static_pointer_cast<ECObject>(c.m_originalColor); },
                                 nullptr, {.flags = ECPropertyReadOnly, .objectClass = &ECColor::staticClassInfo()})
          .accessor<ECObjectRef>(
              "adjustedColor", [](const C& c) { return std::static_pointer_cast<ECObject>(c.m_adjustedColor); },
              [](C& c, const ECObjectRef& o) { c.m_adjustedColor = std::dynamic_pointer_cast<ECColor>(o); },
              {.flags = 0, .objectClass = &ECColor::staticClassInfo()})
          .field("shouldRandomizeAdjustedColor", &C::m_shouldRandomize, {.flags = 0})
          .build();
  return *info;
}

AdjustableColor::ECObjectsContainerColorDesignSuggestionGeneratorAdjustableColor() = default;
AdjustableColor::~ECObjectsContainerColorDesignSuggestionGeneratorAdjustableColor() = default;

// An unchanged value returns early, so the generator does not recompose for nothing. The
// descriptions inside suggestions get no generator from copyDescription, so only the generator's
// own colours pass the change on.
void AdjustableColor::setShouldRandomizeAdjustedColor(bool on) {
  if (on == m_shouldRandomize) return;
  setValueForKey(QStringLiteral("shouldRandomizeAdjustedColor"), on);
  if (m_generator) m_generator->adjustableColorDidChange(this);
}

void AdjustableColor::setOriginalRandomizedColor(const ECColorRef& color) { m_originalRandomizedColor = color; }

// An existing adjusted colour is changed in place, so whoever holds or observes that object keeps
// the same one. Otherwise a copy is stored, which keeps later changes to the argument out of this
// description. A null argument clears the adjusted colour.
void AdjustableColor::storeAdjustedColor(const ECColorRef& color) {
  if (m_adjustedColor && color) {
    m_adjustedColor->setRGBA(color->r(), color->g(), color->b(), color->a());  // announces "colorHash"
    return;
  }
  setValueForKey(QStringLiteral("adjustedColor"), ecVariantFromObject(color ? color->copyAs<ECColor>() : ECColorRef()));
}

// The components go through an ECColor first, so the steps below work from what such a colour
// holds. On the generator's own colours there are no member colours to recolour; the suggestions
// follow through adjustableColorDidChange, and chooseColors takes the colour as fixed only while
// m_shouldRandomize is false.
void AdjustableColor::setAdjustedAndSimilarColor(float r, float g, float b, float a) {
  const ECColorRef fixed = ECColor::colorWithComponents(r, g, b, a);
  storeAdjustedColor(fixed);
  recolorMembers(fixed->r(), fixed->g(), fixed->b(), fixed->a());
  if (m_generator) m_generator->adjustableColorDidChange(this);
}

void AdjustableColor::recolorMembers(float r, float g, float b, float a) const {
  if (m_members.isEmpty()) return;
  const Member& leader = m_members.first();
  const OVHSVComponents now = convertRGBtoHSV(r, g, b);
  const float dh = now.h - leader.h, ds = now.s - leader.s, dv = now.v - leader.v;
  for (qsizetype i = 0; i < m_memberColors.size() && i < m_members.size(); ++i) {
    const ECColorRef& color = m_memberColors[i];
    if (!color) continue;
    if (i == 0) {
      color->setRGBA(r, g, b, a);
      continue;
    }
    const Member& m = m_members[i];
    const OVRGBComponents moved = convertHSVtoRGB(wrapHue(m.h + dh), clampUnit(m.s + ds), clampUnit(m.v + dv));
    color->setRGBA(moved.r, moved.g, moved.b, m.a);
  }
}

// Reads the leader's present colour back from a container. The leader's member colour is used
// directly if it belongs to that container; otherwise a colour with the leader's analysed
// components is looked up. If neither exists, the adjusted colour stays as it was.
void AdjustableColor::findAndSetAdjustedColorInObjectsContainer(ECObjectsContainer* container) {
  if (!container || m_members.isEmpty()) return;
  ECColorsContainer* colors = container->colorsContainer();
  if (!m_memberColors.isEmpty() && m_memberColors.first() && m_memberColors.first()->colorsContainer() == colors) {
    storeAdjustedColor(m_memberColors.first());
    return;
  }
  const Member& leader = m_members.first();
  if (const auto found =
          colors->colorWithSameComponentsAs(*ECColor::colorWithComponents(leader.r, leader.g, leader.b, leader.a))) {
    storeAdjustedColor(found);
  }
}

// Copies the colours by value, so the new description can change without touching this one. Member
// colours, source colours and the generator are left out on purpose: member colours belong to one
// container copy, and the caller must append those of its own copy in the order of m_members.
AdjustableColor::AdjustableColorRef AdjustableColor::copyDescription() const {
  auto out = std::make_shared<AdjustableColor>();
  out->m_members = m_members;
  out->m_originalColor = m_originalColor ? m_originalColor->copyAs<ECColor>() : ECColorRef();
  out->m_adjustedColor = m_adjustedColor ? m_adjustedColor->copyAs<ECColor>() : ECColorRef();
  out->m_originalRandomizedColor =
      m_originalRandomizedColor ? m_originalRandomizedColor->copyAs<ECColor>() : ECColorRef();
  out->m_shouldRandomize = m_shouldRandomize;
  out->m_usageCount = m_usageCount;
  return out;
}

// --- Suggestion ----------------------------------------------------------------------------------------------

std::optional<QList<ECColorDesignAdjustableColorRef>> ECObjectsContainerColorDesignSuggestion::adjustableColors()
    const {
  if (m_adjustableColors.isEmpty()) return std::nullopt;
  return m_adjustableColors;
}

// Copies the container and re-pairs its colours, so the result can be edited independently. A
// member without a pair is still appended as null, because m_memberColors and m_members are read
// with the same index. Without a container only the label is carried over.
ECColorDesignSuggestionRef ECObjectsContainerColorDesignSuggestion::copy() const {
  auto out = std::make_shared<ECObjectsContainerColorDesignSuggestion>();
  out->m_label = m_label;
  if (!m_container) return out;
  out->m_container = m_container->copyContainer();
  const auto paired = pairColorsOfCopy(handlesByObject(*m_container), *out->m_container);
  for (const auto& color : m_adjustableColors) {
    auto c = color->copyDescription();
    for (const auto& member : color->m_memberColors)
      c->m_memberColors.append(member ? paired.value(member.get()) : ECColorRef());
    out->m_adjustableColors.append(c);
  }
  return out;
}

// --- Generator -----------------------------------------------------------------------------------------------

// The random choices of one suggestion, kept so that fixing a colour later recolours it without new ones.
struct Generator::Draw {
  float baseHue = 0;
  float neutralTint = 0;                   // saturation of tinted neutral colours
  QList<float> hues, saturations, values;  // per adjustable colour, each in [0, 1)
};

bool Generator::canGenerateSuggestionsForObjectsContainer(const ECObjectsContainer* container) {
  if (!container) return false;
  for (const auto& object : container->allObjectsIncludingSubObjects()) {
    if (object && !ECColorsContainer::colorHandlesOwnedBy(*object, &ECBaseObject::staticClassInfo()).isEmpty())
      return true;
  }
  return false;
}

Generator::ECObjectsContainerColorDesignSuggestionGenerator(
    const ECObjectsContainerRef& container, ECObjectsContainerColorDesignSuggestionGeneratorDelegate* delegate)
    : m_container(container), m_delegate(delegate), m_timerContext(std::make_unique<QObject>()) {
  OVRandomHelper::initRandomHelper();
  // With 31-bit results the three shifts cover bits 33 to 63, 2 to 32 and 0 to 30, so no bit of
  // the 64-bit seed stays fixed.
  m_random.seed((quint64(OVRandomHelper::randomInt31()) << 33) ^ (quint64(OVRandomHelper::randomInt31()) << 2) ^
                quint64(OVRandomHelper::randomInt31()));
  analyse();
}

Generator::~ECObjectsContainerColorDesignSuggestionGenerator() {
  m_delegate = nullptr;
  // Both steps protect against calls into a destroyed generator: the queued lambdas capture this,
  // and the adjustable colours are shared references that can outlive it and would call back
  // through m_generator.
  m_timerContext.reset();  // drops every scheduled report
  for (const auto& color : m_adjustableColors) color->m_generator = nullptr;
}

void Generator::setRandomSeed(quint64 seed) { m_random.seed(seed); }

// Dropping 11 bits of a 64-bit number leaves 53, as many as a double represents exactly, so the
// scaled result stays below 1.
double Generator::nextUnit() { return double(m_random() >> 11) * 0x1.0p-53; }

// The comparison uses the clamped count, so asking for 30 while 24 is set changes nothing and
// starts no regeneration.
void Generator::setSuggestionsCount(int count) {
  const int clamped = std::clamp(count, 1, 24);
  if (clamped == m_suggestionsCount) return;
  m_suggestionsCount = clamped;
  scheduleRegeneration();
}

// The groups depend on the threshold, so they are rebuilt at once, running or not. analyse() also
// empties the suggestions; new ones appear only when the queued regeneration runs. NaN would pass
// through the clamp, hence the separate default.
void Generator::setColorSimilarityThreshold(float threshold) {
  const float clamped = std::isnan(threshold) ? 0.2f : std::clamp(threshold, 0.0f, 1.0f);
  if (clamped == m_threshold) return;
  m_threshold = clamped;
  analyse();
  scheduleRegeneration();
}

void Generator::setColorHueSuggestionMode(int mode) {
  const int accepted = (mode >= HueFree && mode <= HueMonochrome) ? mode : HueFree;
  if (accepted == m_hueMode) return;
  m_hueMode = accepted;
  scheduleRegeneration();
}

void Generator::setAutoFillMode(int mode) {
  const int accepted = (mode == AutoFillKeepNeutral || mode == AutoFillTintNeutral) ? mode : AutoFillTintNeutral;
  if (accepted == m_autoFillMode) return;
  m_autoFillMode = accepted;
  scheduleRegeneration();
}

void Generator::setRandomizeColorHue(bool on) {
  if (on == m_randomizeHue) return;
  m_randomizeHue = on;
  scheduleRegeneration();
}

void Generator::setRandomizeColorSaturation(bool on) {
  if (on == m_randomizeSaturation) return;
  m_randomizeSaturation = on;
  scheduleRegeneration();
}

void Generator::setRandomizeColorValue(bool on) {
  if (on == m_randomizeValue) return;
  m_randomizeValue = on;
  scheduleRegeneration();
}

void Generator::start() {
  m_running = true;
  scheduleRegeneration();
}

// Raising the serial makes callbacks already queued return without doing anything. The flags are
// cleared with it, since those callbacks no longer will, and a later start() could otherwise not
// schedule. The suggestions made so far remain.
void Generator::stop() {
  m_running = false;
  ++m_serial;
  m_regenerationScheduled = false;
  m_updateScheduled = false;
}

void Generator::regenerateNewSuggestions() { scheduleRegeneration(); }

// Gathers changes into one regeneration per event turn: setting the count, the hue mode and the
// fill mode in a row queues a single timer. While stopped nothing is queued; start() then
// regenerates with whatever was set meanwhile.
void Generator::scheduleRegeneration() {
  if (!m_running || m_regenerationScheduled || !m_timerContext) return;
  m_regenerationScheduled = true;
  const quint64 serial = m_serial;
  QTimer::singleShot(0, m_timerContext.get(), [this, serial] {
    if (serial != m_serial || !m_regenerationScheduled) return;
    // Cleared before the work begins, so a change made during regenerate() or by the delegate can
    // schedule another run.
    m_regenerationScheduled = false;
    m_updateScheduled = false;  // the new set supersedes a pending update
    regenerate();
    if (m_delegate && m_running && serial == m_serial)
      m_delegate->designSuggestionGeneratorDelegateDidRegenerateAllSuggestions(this);
  });
}

// A pending regeneration makes this report needless, because it replaces all suggestions and sends
// a report of its own.
void Generator::scheduleUpdateReport() {
  if (!m_running || m_updateScheduled || m_regenerationScheduled || !m_timerContext) return;
  m_updateScheduled = true;
  const quint64 serial = m_serial;
  QTimer::singleShot(0, m_timerContext.get(), [this, serial] {
    if (serial != m_serial || !m_updateScheduled) return;
    m_updateScheduled = false;
    if (m_delegate && m_running) m_delegate->designSuggestionGeneratorDelegateDidUpdateSuggestions(this);
  });
}

// Finds the colour's position and recomposes every suggestion with its stored draw. The position
// is valid in the suggestions because regenerate() builds their lists in the order of
// m_adjustableColors. A colour no longer in the list, such as one from before an analysis, is
// ignored.
void Generator::adjustableColorDidChange(AdjustableColor* color) {
  const qsizetype index = std::find_if(m_adjustableColors.cbegin(), m_adjustableColors.cend(),
                                       [color](const ECColorDesignAdjustableColorRef& c) { return c.get() == color; }) -
                          m_adjustableColors.cbegin();
  if (index >= m_adjustableColors.size()) return;
  // Every suggestion follows at once; the report is gathered into one per event turn.
  for (qsizetype i = 0; i < m_suggestions.size() && i < m_draws.size(); ++i) {
    auto& suggestion = *m_suggestions[i];
    if (index < suggestion.m_adjustableColors.size()) {
      AdjustableColor& own = *suggestion.m_adjustableColors[index];
      own.setValueForKey(QStringLiteral("shouldRandomizeAdjustedColor"), color->m_shouldRandomize);
    }
    // Passing true lets colours fall back to their originals, so a fixed colour that clashes with
    // the stored draw is resolved without drawing again.
    compose(suggestion, *m_draws[i], true);
  }
  scheduleUpdateReport();
}

// --- Reading the design --------------------------------------------------------------------------------------

void Generator::analyse() {
  m_usedColors.clear();
  if (!m_container) return;
  // Usage by handle, in the order the colours first appear in the tree.
  QHash<const ECColor*, qsizetype> indexOf;
  forEachObjectsHandles(*m_container, [&](const QList<ECRef<ECColorHandle>>& handles) {
    for (const auto& handle : handles) {
      ECColor* color = handle->color().get();
      auto it = indexOf.find(color);
      if (it == indexOf.end()) {
        indexOf.insert(color, m_usedColors.size());
        m_usedColors.append({color, memberOfComponents(color->r(), color->g(), color->b(), color->a(), 1)});
      } else {
        ++m_usedColors[*it].member.usageCount;
      }
    }
  });
  // The grouping below is greedy, so the most used colours must come first to become leaders. The
  // stable sort leaves ties in tree order, which keeps the groups the same for the same design.
  std::stable_sort(m_usedColors.begin(), m_usedColors.end(),
                   [](const UsedColor& x, const UsedColor& y) { return x.member.usageCount > y.member.usageCount; });

  // Each colour joins the most used group leader within the threshold, or leads a group of its own. Leaders
  // lie further apart than the threshold, so a grid of cells one threshold wide holds a bounded number of
  // them per cell and the grouping stays linear in the number of colours.
  const float reach = m_threshold * 100.0f;
  // The threshold is scaled to Lab distances: 0.2 gives a reach of 20 and cells 20 wide. The lower
  // limit of 1 prevents a division by zero at threshold 0, where only colours at distance 0 join.
  const float cell = std::max(reach, 1.0f);
  struct Leader {
    OVLabComponents lab;
    int group;
  };
  QHash<quint64, QList<Leader>> grid;
  // Packs three cell indices into one key, 21 bits apart. The offset makes negative indices
  // non-negative, for example -2 becomes 1022; without it their high bits would spill into the
  // neighbouring fields. Cells are at least 1 wide, so Lab coordinates give indices far inside the
  // offset.
  auto cellKey = [](int x, int y, int z) {
    return (quint64(quint32(x + 1024)) << 42) | (quint64(quint32(y + 1024)) << 21) | quint64(quint32(z + 1024));
  };
  QList<QList<int>> groups;  // indices into m_usedColors
  QList<OVLabComponents> leaderLabs;
  for (int i = 0; i < m_usedColors.size(); ++i) {
    const Member& m = m_usedColors[i].member;
    const OVLabComponents lab = convertRGBtoLab(m.r, m.g, m.b);
    const int cx = int(std::floor(lab.l / cell)), cy = int(std::floor(lab.a / cell)),
              cz = int(std::floor(lab.b / cell));
    int best = -1;
    // A cell is at least as wide as the reach, so a leader within reach along each axis lies in
    // the same or an adjacent cell. With reach 20, lightness 39 falls in cell 1 and 58 in cell 2,
    // and the search over neighbours still finds it.
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) {
          const auto it = grid.constFind(cellKey(cx + dx, cy + dy, cz + dz));
          if (it == grid.constEnd()) continue;
          for (const Leader& leader : *it) {
            // The lowest group number wins, not the nearest leader. Groups are numbered as their
            // leaders appear in the usage order, so this picks the most used leader within reach.
            if ((best < 0 || leader.group < best) && labDistance(leader.lab, lab) <= reach) best = leader.group;
          }
        }
      }
    }
    if (best >= 0) {
      groups[best].append(i);
      continue;
    }
    grid[cellKey(cx, cy, cz)].append({lab, int(groups.size())});
    groups.append(QList<int>{i});
    leaderLabs.append(lab);
  }

  // Keep what the user fixed for groups that keep their leader.
  QHash<ComponentsKey, ECColorDesignAdjustableColorRef> previous;
  // Every earlier colour is detached from the generator, since someone may still hold it and its
  // position no longer means anything. Reading the first member is fine because each group starts
  // with its leader.
  for (const auto& color : m_adjustableColors) {
    const Member& l = color->m_members.first();
    previous.insert(componentsKey(l.r, l.g, l.b, l.a), color);
    color->m_generator = nullptr;
  }
  m_adjustableColors.clear();
  for (const QList<int>& group : groups) {
    auto color = std::make_shared<AdjustableColor>();
    for (int index : group) {
      color->m_members.append(m_usedColors[index].member);
      color->m_sourceColors.append(m_usedColors[index].color);
      color->m_usageCount += m_usedColors[index].member.usageCount;
    }
    const Member& l = color->m_members.first();
    color->m_originalColor = ECColor::colorWithComponents(l.r, l.g, l.b, l.a);
    color->m_originalRandomizedColor = color->m_originalColor->copyAs<ECColor>();
    // A group counts as the same one only if its leader has exactly the same components. Only
    // fixed colours are carried over; the adjusted colour object itself is reused, so references
    // to it stay current.
    if (const auto before = previous.value(componentsKey(l.r, l.g, l.b, l.a)); before && !before->m_shouldRandomize) {
      color->m_shouldRandomize = false;
      color->m_adjustedColor = before->m_adjustedColor;
    }
    color->m_generator = this;
    m_adjustableColors.append(color);
  }
  // Groups were ordered by their leader's use alone; now the whole group counts. A leader used 4
  // times with two similar colours used 3 times each totals 10 and passes a lone colour used 5
  // times. The sort must come before the contrasts below, which refer to groups by position.
  std::stable_sort(m_adjustableColors.begin(), m_adjustableColors.end(),
                   [](const ECColorDesignAdjustableColorRef& x, const ECColorDesignAdjustableColorRef& y) {
                     return x->m_usageCount > y->m_usageCount;
                   });

  // The contrasts the design has and the suggestions keep.
  const QColor background = m_container->backgroundColor().toRgb();
  m_backgroundLuminance = relativeLuminanceOfRGB(background.redF(), background.greenF(), background.blueF());
  const qsizetype n = m_adjustableColors.size();
  QList<float> luminances;
  for (const auto& color : m_adjustableColors) {
    const Member& l = color->m_members.first();
    luminances.append(relativeLuminanceOfRGB(l.r, l.g, l.b));
  }
  m_contrastPartners = QList<QList<int>>(n);
  m_keepsBackgroundContrast = QList<bool>(n, false);
  for (qsizetype i = 0; i < n; ++i) {
    m_keepsBackgroundContrast[i] = contrastRatioOfLuminances(luminances[i], m_backgroundLuminance) >= keptContrastRatio;
    if (i >= kContrastPairGroups) continue;
    // Both orders of a pair are tested, so whichever colour is placed second finds the first in
    // its own list. Groups beyond the limit keep an empty list and are held only to the
    // background.
    for (qsizetype j = 0; j < std::min<qsizetype>(n, kContrastPairGroups); ++j) {
      if (i != j && contrastRatioOfLuminances(luminances[i], luminances[j]) >= keptContrastRatio)
        m_contrastPartners[i].append(int(j));
    }
  }
  // Suggestions and draws are indexed by the previous groups and cannot be recomposed with the new
  // ones.
  m_suggestions.clear();
  m_draws.clear();
}

// --- Making suggestions --------------------------------------------------------------------------------------

QList<float> Generator::harmonyHues(int mode, float baseHue) {
  switch (mode) {
    case HueAnalogous:
      return {wrapHue(baseHue), wrapHue(baseHue + 30.0f / 360.0f), wrapHue(baseHue - 30.0f / 360.0f)};
    case HueComplementary:
      return {wrapHue(baseHue), wrapHue(baseHue + 0.5f)};
    case HueTriadic:
      return {wrapHue(baseHue), wrapHue(baseHue + 1.0f / 3.0f), wrapHue(baseHue + 2.0f / 3.0f)};
    case HueMonochrome:
      return {wrapHue(baseHue)};
    default:
      return {};
  }
}

QString Generator::labelForMode() const {
  // Indexed by the hue mode, so the order of the keys must follow the mode codes.
  static const char* const keys[] = {"_ColorDesignSuggestion_HarmonyFree", "_ColorDesignSuggestion_HarmonyAnalogous",
                                     "_ColorDesignSuggestion_HarmonyComplementary",
                                     "_ColorDesignSuggestion_HarmonyTriadic",
                                     "_ColorDesignSuggestion_HarmonyMonochrome"};
  return ECLocalizedString(QString::fromLatin1(keys[std::clamp(m_hueMode, 0, 4)]));
}

// Numbers are drawn for every colour, fixed or not, so a colour released later already has its own
// and the others keep theirs. The tint runs from 0.08 to 0.3; a unit value of 0.5 gives 0.19.
Generator::Draw Generator::drawRandom() {
  Draw draw;
  draw.baseHue = float(nextUnit());
  draw.neutralTint = 0.08f + 0.22f * float(nextUnit());
  for (qsizetype i = 0; i < m_adjustableColors.size(); ++i) {
    draw.hues.append(float(nextUnit()));
    draw.saturations.append(float(nextUnit()));
    draw.values.append(float(nextUnit()));
  }
  return draw;
}

// Places the colours in order of use, each against those already decided, and depends on the draw
// alone for its randomness. On failure it returns false with the index of the colour that found no
// place; chosen is then only partly filled and must not be used.
bool Generator::chooseColors(const Draw& draw, const QSet<qsizetype>& keptOriginal, QList<OVRGBComponents>& chosen,
                             qsizetype* failed) const {
  const qsizetype n = m_adjustableColors.size();
  const QList<float> harmony = harmonyHues(m_hueMode, draw.baseHue);
  chosen = QList<OVRGBComponents>(n);
  QList<bool> decided(n, false);
  QList<float> luminance(n, 0.0f);

  // Fixed colours and those kept as they were first: they do not move, the random ones keep their
  // contrasts against them.
  for (qsizetype i = 0; i < n; ++i) {
    const AdjustableColor& source = *m_adjustableColors[i];
    if (!source.m_shouldRandomize && source.m_adjustedColor) {
      chosen[i] = {source.m_adjustedColor->r(), source.m_adjustedColor->g(), source.m_adjustedColor->b()};
    } else if (keptOriginal.contains(i)) {
      const Member& leader = source.m_members.first();
      chosen[i] = {leader.r, leader.g, leader.b};
    } else {
      continue;
    }
    luminance[i] = luminanceOf(chosen[i]);
    decided[i] = true;
  }

  auto keeps = [&](qsizetype i, const OVRGBComponents& c) {
    const float l = luminanceOf(c);
    if (m_keepsBackgroundContrast[i] && contrastRatioOfLuminances(l, m_backgroundLuminance) < keptContrastRatio)
      return false;
    // Partners not yet decided are skipped; they are tested against this colour when their own
    // turn comes.
    for (int j : m_contrastPartners[i]) {
      if (decided[j] && contrastRatioOfLuminances(l, luminance[j]) < keptContrastRatio) return false;
    }
    return true;
  };

  int harmonySlot = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const AdjustableColor& source = *m_adjustableColors[i];
    const Member& leader = source.m_members.first();
    const bool neutral = leader.s < neutralSaturation;
    // Counted before the test for decided colours, so fixing one colour does not shift the harmony
    // hues of those after it. The count starts at 1, hence the subtraction below: with three
    // triadic hues the fourth coloured group takes index 3 % 3 = 0, the base hue again.
    if (!neutral) ++harmonySlot;
    if (decided[i]) continue;
    float h = leader.h, s = leader.s, v = leader.v;
    if (neutral) {
      // Only hue and saturation are replaced, so a neutral keeps its value; in the other mode it
      // keeps its leader's colour unless contrast forces a move.
      if (m_autoFillMode == AutoFillTintNeutral) {
        h = draw.baseHue;
        s = draw.neutralTint;
      }
    } else {
      if (m_randomizeHue) h = harmony.isEmpty() ? draw.hues[i] : harmony[(harmonySlot - 1) % harmony.size()];
      // Maps a unit number onto the allowed range: 0.4 gives a saturation of 0.25 + 0.75 * 0.4 =
      // 0.55. The value is treated likewise, where 0.5 gives 0.65.
      if (m_randomizeSaturation) s = kLowestRandomSaturation + (1.0f - kLowestRandomSaturation) * draw.saturations[i];
      if (m_randomizeValue) v = kLowestRandomValue + (1.0f - kLowestRandomValue) * draw.values[i];
    }
    OVRGBComponents c = convertHSVtoRGB(h, s, v);
    if (!keeps(i, c)) {
      // Move in value, nearest first; then, for colours no value of their own saturation can place, with
      // less saturation (a grey reaches every luminance).
      bool found = false;
      for (const float saturation : {s, s * 0.5f, 0.0f}) {
        // From 0.65 the candidates run 0.66, 0.64, 0.67, 0.63 and so on, brighter first at equal
        // distance. A hundred steps of 0.01 reach both ends from any starting value; candidates
        // outside the range are skipped.
        for (int step = 1; step <= 100 && !found; ++step) {
          for (const int sign : {1, -1}) {
            const float candidate = v + float(sign * step) * 0.01f;
            if (candidate < 0.0f || candidate > 1.0f) continue;
            const OVRGBComponents moved = convertHSVtoRGB(h, saturation, candidate);
            if (keeps(i, moved)) {
              c = moved;
              found = true;
              break;
            }
          }
        }
        if (found) break;
      }
      if (!found) {
        *failed = i;
        return false;
      }
    }
    chosen[i] = c;
    luminance[i] = luminanceOf(c);
    decided[i] = true;
  }
  return true;
}

// Chooses all colours before writing one, so a false result leaves the suggestion untouched and
// the caller can try another draw. With keepOriginalsWhereNeeded, colours that cannot be placed
// are given back their original one by one.
bool Generator::compose(ECObjectsContainerColorDesignSuggestion& suggestion, const Draw& draw,
                        bool keepOriginalsWhereNeeded) const {
  QList<OVRGBComponents> chosen;
  QSet<qsizetype> keptOriginal;
  qsizetype failed = -1;
  bool kept = chooseColors(draw, keptOriginal, chosen, &failed);
  // Random colours placed earlier can leave a later one no value that keeps all its contrasts. Such a
  // colour stays as it was and the others are placed around it; at worst every random colour stays, which
  // keeps every contrast of the design.
  while (!kept && keepOriginalsWhereNeeded && failed >= 0 && !keptOriginal.contains(failed)) {
    // Each round adds a colour that was not in the set, so the loop ends after at most as many
    // rounds as there are colours. Everything is placed anew, since the kept colour is now decided
    // before the random ones.
    keptOriginal.insert(failed);
    kept = chooseColors(draw, keptOriginal, chosen, &failed);
  }
  if (!kept) return false;

  const qsizetype n = std::min(m_adjustableColors.size(), suggestion.m_adjustableColors.size());
  for (qsizetype i = 0; i < n; ++i) {
    AdjustableColor& own = *suggestion.m_adjustableColors[i];
    const AdjustableColor& source = *m_adjustableColors[i];
    if (!source.m_shouldRandomize && source.m_adjustedColor) {
      const ECColor& fixed = *source.m_adjustedColor;
      own.storeAdjustedColor(fixed.copyAs<ECColor>());
      own.recolorMembers(fixed.r(), fixed.g(), fixed.b(), fixed.a());
    } else if (keptOriginal.contains(i)) {
      const Member& leader = own.m_members.first();
      own.storeAdjustedColor(ECColor::colorWithComponents(leader.r, leader.g, leader.b, leader.a));
      own.recolorMembers(leader.r, leader.g, leader.b, leader.a);
    } else {
      // The contrast search works on RGB only, so alpha comes from the analysed leader. A fixed
      // colour, in contrast, brings its own alpha.
      const float alpha = own.m_members.first().a;
      own.storeAdjustedColor(ECColor::colorWithComponents(chosen[i].r, chosen[i].g, chosen[i].b, alpha));
      own.recolorMembers(chosen[i].r, chosen[i].g, chosen[i].b, alpha);
    }
  }
  return true;
}

void Generator::regenerate() {
  m_suggestions.clear();
  m_draws.clear();
  if (!m_container || m_adjustableColors.isEmpty()) return;
  const int count = m_suggestionsCount;
  QList<ECObjectsContainerRef> copies(count);
  QList<QHash<const ECColor*, ECColorRef>> pairs(count);
  const ECObjectsContainer& source = *m_container;
  // Read once and used for every copy, since the source does not change between them.
  const HandlesByObject sourceHandles = handlesByObject(source);
  // One after the other: copies of one source made on several threads at once took longer than in turn
  // here (they share the source's values, whose reference counts the threads then pass between them).
  for (int i = 0; i < count; ++i) {
    copies[i] = source.copyContainer();
    pairs[i] = pairColorsOfCopy(sourceHandles, *copies[i]);
  }
  const QString label = labelForMode();
  for (int i = 0; i < count; ++i) {
    auto suggestion = std::make_shared<ECObjectsContainerColorDesignSuggestion>();
    suggestion->m_container = copies[i];
    suggestion->m_label = label;
    for (const auto& color : m_adjustableColors) {
      auto own = color->copyDescription();
      // One entry per source colour, null where no pair exists, keeps the list in step with
      // m_members; recolorMembers skips the nulls.
      for (const ECColor* original : color->m_sourceColors) own->m_memberColors.append(pairs[i].value(original));
      suggestion->m_adjustableColors.append(own);
    }
    m_suggestions.append(suggestion);
  }
  for (int i = 0; i < count; ++i) {
    Draw draw = drawRandom();
    // Attempts 1 to 7 accept a draw only if random colours alone keep every contrast. Attempt 8
    // may keep originals, which lets compose succeed, so the loop needs no other limit. The draw
    // stored afterwards is the one actually used.
    for (int attempt = 1; !compose(*m_suggestions[i], draw, attempt == kDrawAttempts); ++attempt) draw = drawRandom();
    m_draws.append(std::make_shared<Draw>(std::move(draw)));
  }
}

// --- Applying ------------------------------------------------------------------------------------------------

void Generator::applySuggestionToOriginalObjectsContainer(const ECColorDesignSuggestionRef& suggestion) {
  if (!suggestion || !m_container) return;
  // The document's colours in use, by their components.
  QHash<ComponentsKey, QList<ECColorRef>> byComponents;
  QSet<const ECColor*> seen;
  forEachObjectsHandles(*m_container, [&](const QList<ECRef<ECColorHandle>>& handles) {
    for (const auto& handle : handles) {
      const ECColorRef color = handle->color();
      // A colour shared by many handles is listed once, so it is written once per matching member
      // and not once per use.
      if (seen.contains(color.get())) continue;
      seen.insert(color.get());
      byComponents[componentsKey(color->r(), color->g(), color->b(), color->a())].append(color);
    }
  });
  // Every change is found before any is written: a colour written first must not be matched again.
  QList<std::pair<ECColorRef, std::array<float, 4>>> changes;
  for (const auto& color : suggestion->m_adjustableColors) {
    for (qsizetype i = 0; i < color->m_members.size(); ++i) {
      const Member& m = color->m_members[i];
      std::array<float, 4> now;
      if (i < color->m_memberColors.size() && color->m_memberColors[i]) {
        const ECColor& c = *color->m_memberColors[i];
        now = {c.r(), c.g(), c.b(), c.a()};
      } else if (i == 0 && color->m_adjustedColor) {
        const ECColor& c = *color->m_adjustedColor;
        now = {c.r(), c.g(), c.b(), c.a()};
      } else {
        continue;
      }
      for (const auto& target : byComponents.value(componentsKey(m.r, m.g, m.b, m.a))) changes.append({target, now});
    }
  }
  // Returning before the undo group opens avoids an undo step that changes nothing. Otherwise all
  // writes fall into one group and are undone together.
  if (changes.isEmpty()) return;
  ECUndoManager* undo = m_container->undoManager();
  if (undo) undo->beginUndoGrouping();
  for (const auto& [color, c] : changes) color->setRGBA(c[0], c[1], c[2], c[3]);
  if (undo) {
    undo->setActionName(ECLocalizedString(QStringLiteral("_ColorDesignSuggestion_ApplyUndoName")));
    undo->endUndoGrouping();
  }
}

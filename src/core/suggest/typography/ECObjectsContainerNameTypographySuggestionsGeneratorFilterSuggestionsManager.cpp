#include "ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager.h"

#include "ECBackgroundObject.h"
#include "ECBaseShapeObject.h"
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECFilterPreset.h"
#include "ECGradient.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECTextObject.h"
#include "OVRandomHelper.h"

#include <QFutureWatcher>
#include <QtConcurrent>
#include <algorithm>
#include <array>
#include <cmath>
#include <random>

using Manager = ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager;

namespace {
// Ink, accent and a background that both read on.
struct Scheme {
  QRgb ink, accent, background;
};
constexpr std::array<Scheme, 8> kSchemes{{{0xff1f3a5f, 0xffc9a227, 0xfff4efe3},
                                          {0xff2b2b2b, 0xffc0583a, 0xfffaf3ea},
                                          {0xff2e5e4e, 0xffd9a441, 0xffeef3ee},
                                          {0xff7a1f2b, 0xff3c3c3c, 0xfff7ecec},
                                          {0xfff5f5f5, 0xfff2a541, 0xff1f2a36},
                                          {0xfffdf6e3, 0xffe0607e, 0xff4a2c6f},
                                          {0xff0d5c91, 0xff5bb5a2, 0xffeaf4fb},
                                          {0xffffffff, 0xffc9a227, 0xff1f3a5f}}};

// The contrast of two colours as readability guidelines count it: 1 (none) to 21 (black on white).
double contrast(QRgb a, QRgb b) {
  auto luminance = [](QRgb c) {
    auto channel = [](int v) {
      const double x = v / 255.0;
      return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a text standing on a solid shape of the accent is set in: the scheme's background or ink when either
// reads on it, else white or black.
QRgb inkOnAccent(const Scheme& scheme) {
  for (QRgb c : {scheme.background, scheme.ink})
    if (contrast(c, scheme.accent) >= 3) return c;
  return contrast(0xffffffff, scheme.accent) >= contrast(0xff000000, scheme.accent) ? 0xffffffff : 0xff000000;
}

bool isSolidShape(const ECBaseObject* o) {
  const auto* shape = dynamic_cast<const ECBaseShapeObject*>(o);
  return shape && !shape->drawsOutline();
}

// Recolours every colour fill: backgrounds take the scheme's background, other shapes the accent, texts the
// ink, or on a solid shape (a monogram's) a colour that reads on the accent.
void recolour(const ECBaseObjectList& objects, const Scheme& scheme) {
  QList<QRectF> solids;
  for (const auto& o : objects)
    if (isSolidShape(o.get())) solids.append(o->maskRect());
  for (const auto& o : objects) {
    QRgb colour = scheme.accent;
    if (dynamic_cast<ECBackgroundObject*>(o.get())) {
      colour = scheme.background;
    } else if (dynamic_cast<ECTextObject*>(o.get())) {
      const QPointF centre = o->maskRect().center();
      const bool onSolid =
          std::any_of(solids.begin(), solids.end(), [&](const QRectF& r) { return r.contains(centre); });
      colour = onSolid ? inkOnAccent(scheme) : scheme.ink;
    }
    for (const auto& f : o->filters())
      if (auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(f)) fill->setColor(QColor::fromRgba(colour));
  }
}

// The colour a text shows in with a preset: its first colour fill, or the mean of its first gradient's steps.
std::optional<QRgb> apparentColourOf(const ECFilterPreset& preset) {
  for (const auto& f : preset.filters()) {
    if (const auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(f)) return fill->color().rgba();
    if (const auto g = std::dynamic_pointer_cast<ECFillWithGradientFilter>(f)) {
      const auto steps = g->gradient() ? g->gradient()->gradientSteps() : QList<ECGradientStepRef>();
      if (steps.isEmpty()) continue;
      double r = 0, gr = 0, b = 0;
      for (const auto& step : steps) {
        r += step->color().redF();
        gr += step->color().greenF();
        b += step->color().blueF();
      }
      const double n = double(steps.size());
      return QColor::fromRgbF(float(r / n), float(gr / n), float(b / n)).rgba();
    }
  }
  return std::nullopt;
}

bool showsOn(const ECFilterPreset& preset, const QList<QRgb>& behind) {
  const std::optional<QRgb> colour = apparentColourOf(preset);
  return !colour || std::all_of(behind.begin(), behind.end(), [&](QRgb b) { return contrast(*colour, b) >= 1.5; });
}

void putOnBackground(const ECTypographyResultRef& result, QColor color) {
  ECObjectsContainer* c = result->resultObjectsContainer().get();
  // Behind the logo: everything else leaves and comes back after it.
  const ECBaseObjectList before = c->objects();
  c->removeObjects(before);
  auto background = std::make_shared<ECBackgroundObject>(c);
  background->addFilter(std::make_shared<ECFillWithColorFilter>(color));
  c->addObject(background);
  for (const auto& o : before)
    if (!dynamic_cast<ECBackgroundObject*>(o.get())) c->addObject(o);
}

// One variant to make: a scheme (on its background or not), or a preset on the texts.
struct Plan {
  size_t scheme = 0;
  bool onBackground = false;
  ECRef<ECFilterPreset> preset;
};

// The choices of a run, all drawn from the seed before any variant is made, so that the variants can be
// made in parallel and still be the same for the same seed.
QList<Plan> planVariants(const QList<ECRef<ECFilterPreset>>& presets, quint64 seed) {
  std::mt19937_64 rng(seed);
  QList<Plan> plans;
  // Four schemes on white, two on their background, then presets on the texts (as many as there are, up
  // to the count), any room left taken by further schemes.
  std::array<size_t, kSchemes.size()> order;
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  auto scheme = [&](size_t k, bool onBackground) { plans.append({order[k % order.size()], onBackground, nullptr}); };
  for (size_t k = 0; k < 4; ++k) scheme(k, false);
  for (size_t k = 4; k < 6; ++k) scheme(k, true);
  QList<ECRef<ECFilterPreset>> shuffled = presets;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  for (const auto& preset : shuffled) {
    if (plans.size() >= Manager::variantCount) break;
    plans.append({0, false, preset});
  }
  for (size_t k = 6; plans.size() < Manager::variantCount; ++k) scheme(k, k % 2 == 1);
  return plans;
}

// Each variant is a copy of its own; a preset reads shared immutable data.
ECTypographyResultRef makeVariant(const ECTypographyResultRef& base, const Plan& plan) {
  auto v = base->copyResult();
  const ECBaseObjectList objects = v->resultObjectsContainer()->allObjectsIncludingSubObjects();
  if (plan.preset) {
    for (const auto& o : objects)
      if (dynamic_cast<ECTextObject*>(o.get())) plan.preset->applyToObject(o);
    return v;
  }
  const Scheme& s = kSchemes[plan.scheme];
  recolour(objects, s);
  // A light ink would vanish on the white of a canvas without a background: it gets its scheme's.
  const bool lightInk = contrast(s.ink, 0xffffffff) < 3;
  const bool hasBackground = std::any_of(objects.begin(), objects.end(), [](const ECBaseObjectRef& o) {
    return dynamic_cast<ECBackgroundObject*>(o.get()) != nullptr;
  });
  if (plan.onBackground || (lightInk && !hasBackground)) putOnBackground(v, QColor::fromRgba(s.background));
  return v;
}

QList<ECTypographyResultRef> makeVariants(const ECTypographyResultRef& base,
                                          const QList<ECRef<ECFilterPreset>>& presets, quint64 seed) {
  const QList<Plan> plans = planVariants(presets, seed);
  return QtConcurrent::blockingMapped<QList<ECTypographyResultRef>>(
      plans, [&base](const Plan& plan) { return makeVariant(base, plan); });
}
}  // namespace

Manager::ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager(const ECTypographyResultRef& base)
    : m_base(base),
      m_seed((quint64(quint32(OVRandomHelper::randomInt31())) << 31) ^ quint64(quint32(OVRandomHelper::randomInt31()))),
      m_alive(std::make_shared<bool>(true)) {}

Manager::~ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager() { teardown(); }

void Manager::teardown() { *m_alive = false; }

void Manager::generateWithCompletionHandler(Completion completion) {
  // The built-in presets that suit every text of the result, read here: the list is the main thread's.
  QList<ECRef<ECFilterPreset>> presets;
  if (m_base && m_base->resultObjectsContainer()) {
    ECBaseObjectList texts;
    const ECBaseObjectList objects = m_base->resultObjectsContainer()->allObjectsIncludingSubObjects();
    for (const auto& o : objects)
      if (dynamic_cast<ECTextObject*>(o.get())) texts.append(o);
    // A preset whose colour would not show on what lies behind the texts is left out.
    QList<QRgb> behind;
    for (const auto& t : texts) behind.append(m_base->colourBehindObject(*t).value_or(Qt::white).rgba());
    for (const QVariantMap& category : ECFilterPreset::allFilterPresetsValidForObjects(texts, false))
      for (const QVariant& v : category.value(QStringLiteral("filterPresets")).toList())
        if (const auto preset = ecObjectFromVariant<ECFilterPreset>(v);
            preset && !preset->isUserPreset() && showsOn(*preset, behind))
          presets.append(preset);
  }
  const ECTypographyResultRef base = m_base;
  const quint64 seed = m_seed;
  auto* watcher = new QFutureWatcher<QList<ECTypographyResultRef>>();
  const std::weak_ptr<bool> alive = m_alive;
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, alive, completion] {
    const QList<ECTypographyResultRef> results = watcher->result();
    watcher->deleteLater();
    if (const auto a = alive.lock(); a && *a && completion) completion(results);
  });
  watcher->setFuture(QtConcurrent::run(
      [base, presets, seed] { return base ? makeVariants(base, presets, seed) : QList<ECTypographyResultRef>(); }));
}

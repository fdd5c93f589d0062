#include "ECObjectsContainerNameTypographySuggestionsGeneratorFilterSuggestionsManager.h"

#include "ECBackgroundObject.h"
#include "ECDocument.h"
#include "ECFillFilters.h"
#include "ECFilterPreset.h"
#include "ECGroupObject.h"
#include "ECObjectsContainer.h"
#include "ECTextObject.h"
#include "OVRandomHelper.h"

#include <QFutureWatcher>
#include <QtConcurrent>
#include <array>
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

// Recolours every colour fill: texts take the ink, everything else the accent.
void recolour(const ECBaseObjectList& objects, const Scheme& scheme) {
  for (const auto& o : objects) {
    const bool text = dynamic_cast<ECTextObject*>(o.get());
    for (const auto& f : o->filters())
      if (auto fill = std::dynamic_pointer_cast<ECFillWithColorFilter>(f))
        fill->setColor(QColor::fromRgba(text ? scheme.ink : scheme.accent));
  }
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
  if (plan.onBackground) putOnBackground(v, QColor::fromRgba(s.background));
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
    for (const auto& o : m_base->resultObjectsContainer()->allObjectsIncludingSubObjects())
      if (dynamic_cast<ECTextObject*>(o.get())) texts.append(o);
    for (const QVariantMap& category : ECFilterPreset::allFilterPresetsValidForObjects(texts, false))
      for (const QVariant& v : category.value(QStringLiteral("filterPresets")).toList())
        if (const auto preset = ecObjectFromVariant<ECFilterPreset>(v); preset && !preset->isUserPreset())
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

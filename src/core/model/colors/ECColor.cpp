/*
 * Holds an RGBA colour with float components from 0 to 1 and the list of handles that use it. A
 * call to setRGBA clamps, drops edits that change nothing, stores the values, registers the undo
 * step and then announces "colorHash", from where didChangeValueForKey tells the attached handles.
 * An edit made through one handle of a shared colour splits off a separate colour for that handle.
 * Handles are kept as raw pointers, so each must be detached before it is destroyed. The remaining
 * code converts to and from HSV, text and QColor and paints a swatch.
 */
#include "ECColor.h"

#include "ECBaseObject.h"
#include "ECColorHandle.h"
#include "ECColorsContainer.h"
#include "ECObjectsContainer.h"
#include "ECUndoManager.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstring>

namespace {
// A change under one of these keys reaches the handles as a change of "color", just as "colorHash"
// does.
const QStringList kComponentKeys = {QStringLiteral("r"), QStringLiteral("g"), QStringLiteral("b"), QStringLiteral("a")};

// memcpy reads the bit pattern without breaking the aliasing rules; 1.0f gives 0x3f800000.
quint32 bitsOf(float f) {
  quint32 out;
  std::memcpy(&out, &f, sizeof out);
  return out;
}

// Turns the raw pointers into strong references; a handle whose weak reference no longer locks is
// left out.
ECObjectList handleList(const ECColor& c) {
  ECObjectList out;
  const QList<ECColorHandle*> handles = c.colorHandles();
  for (auto* h : handles) {
    if (auto ref = h->weak_from_this().lock()) out.append(ref);
  }
  return out;
}

void hsvToRgb(float h, float s, float v, float* r, float* g, float* b) {
  // Hue counts in full turns and is wrapped to one turn. For h = 0.5 with s and v at 1, hh is 3
  // and f is 0, so p is 0 and q is 1, which gives cyan (0, 1, 1).
  const float hh = (h - std::floor(h)) * 6.0f;
  // A tiny negative hue can round up to a full turn, making hh 6; the limit keeps it in the last
  // sector, where f = 1 still gives the right colour.
  const int sector = std::min(5, int(hh));
  const float f = hh - float(sector);
  const float p = v * (1 - s);
  const float q = v * (1 - s * f);
  const float t = v * (1 - s * (1 - f));
  switch (sector) {
    case 0: *r = v, *g = t, *b = p; break;
    case 1: *r = q, *g = v, *b = p; break;
    case 2: *r = p, *g = v, *b = t; break;
    case 3: *r = p, *g = q, *b = v; break;
    case 4: *r = t, *g = p, *b = v; break;
    default: *r = v, *g = p, *b = q; break;
  }
}
}  // namespace

const ECClassInfo& ECColor::staticClassInfo() {
  using C = ECColor;
  // The setter made here only clamps and stores; unlike storeComponents it neither locks nor tells
  // the colours container itself.
  auto component = [](float C::*member) {
    return std::make_pair(std::function<float(const C&)>([member](const C& c) { return c.*member; }),
                          std::function<void(C&, const float&)>([member](C& c, const float& v) { c.*member = clampComponent(v); }));
  };
  const auto r = component(&C::m_r);
  const auto g = component(&C::m_g);
  const auto b = component(&C::m_b);
  const auto a = component(&C::m_a);
  // Built once, on the first call. Each component names "colorHash" as affected because the hash
  // is computed from all four.
  static const ECClassInfo* info =
      ECClassBuilder<C>("ECColor", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<ECColor>(); })
          .accessor<float>("r", r.first, r.second, {.minValue = 0.0, .maxValue = 1.0, .affects = {"colorHash"}})
          .accessor<float>("g", g.first, g.second, {.minValue = 0.0, .maxValue = 1.0, .affects = {"colorHash"}})
          .accessor<float>("b", b.first, b.second, {.minValue = 0.0, .maxValue = 1.0, .affects = {"colorHash"}})
          .accessor<float>("a", a.first, a.second, {.minValue = 0.0, .maxValue = 1.0, .defaultValue = 1.0, .affects = {"colorHash"}})
          .field("isUserCreated", &C::m_isUserCreated)
          .field("userColorDescription", &C::m_userColorDescription)
          .computed<QString>("colorHash", [](const C& c) { return c.colorHash(); })
          .computed<ECObjectList>("colorHandles", [](const C& c) { return handleList(c); })
          .build();
  return *info;
}

ECColor::ECColor(ECColorsContainer* container) {
  // Held weakly, so a colour does not keep its container alive; colorsContainer() answers null
  // once the container is gone.
  if (container) m_container = container->weak_from_this();
}

ECColor::~ECColor() = default;

ECRef<ECColor> ECColor::colorWithComponents(float r, float g, float b, float a, ECColorsContainer* container) {
  auto c = std::make_shared<ECColor>(container);
  c->storeComponents(r, g, b, a);
  return c;
}

float ECColor::clampComponent(float value) {
  // std::clamp would let NaN through, and since NaN never equals itself the tests for unchanged
  // components would fail from then on.
  if (std::isnan(value)) return 0.0f;
  return std::clamp(value, 0.0f, 1.0f);
}

bool ECColor::hasSameComponentsAs(const ECColor& o) const {
  // Exact comparison without tolerance: two colours with the same hex description can still differ
  // here.
  return m_r == o.m_r && m_g == o.m_g && m_b == o.m_b && m_a == o.m_a;
}

void ECColor::storeComponents(float r, float g, float b, float a) {
  {
    // The inner block releases the lock before the container is told, so the container's code does
    // not run under it.
    auto guard = lockState();
    m_r = clampComponent(r);
    m_g = clampComponent(g);
    m_b = clampComponent(b);
    m_a = clampComponent(a);
  }
  if (auto* container = colorsContainer()) container->colorComponentsDidChange();
}

// Opaque red gives 3f800000, 00000000, 00000000 and 3f800000 run together, highest digit of each
// word first. It keeps the full float precision that the byte-based description loses.
QString ECColor::colorHash() const {
  quint32 bits[4];
  {
    auto guard = lockState();
    bits[0] = bitsOf(m_r), bits[1] = bitsOf(m_g), bits[2] = bitsOf(m_b), bits[3] = bitsOf(m_a);
  }
  // Four zero-padded lower-case hex words, written directly: this runs for every colour change.
  QString hash(32, Qt::Uninitialized);
  QChar* out = hash.data();
  for (quint32 word : bits) {
    for (int shift = 28; shift >= 0; shift -= 4) *out++ = QLatin1Char("0123456789abcdef"[(word >> shift) & 0xf]);
  }
  return hash;
}

void ECColor::setRGBA(float r, float g, float b, float a) {
  // Clamping comes before the comparison, so asking for r = 1.5 when r is already 1 counts as no
  // change and leaves no undo step.
  r = clampComponent(r), g = clampComponent(g), b = clampComponent(b), a = clampComponent(a);
  if (r == m_r && g == m_g && b == m_b && a == m_a) return;
  const float old[4] = {m_r, m_g, m_b, m_a};
  // Formatting the hash before and after is most of what a new style colour costs; only observers read it.
  const QString oldHash = hasObservers() ? colorHash() : QString();
  storeComponents(r, g, b, a);
  // The undo action holds the colour weakly and does nothing if it is gone. Undoing runs setRGBA
  // again, which registers the way back.
  ECWeak<ECObject> weakSelf = weak_from_this();
  registerUndo(
      [weakSelf, old] {
        if (auto self = std::static_pointer_cast<ECColor>(weakSelf.lock())) self->setRGBA(old[0], old[1], old[2], old[3]);
      },
      QStringLiteral("color"));
  // Comes after the store, so that whoever is told already reads the new components.
  componentsDidChange(oldHash);
}

void ECColor::setRGBA(float r, float g, float b, float a, ECColorHandle* handle) {
  // A handle that does not use this colour cannot be split off from it, so the colour itself is
  // changed, as it is without a handle.
  if (!handle || handle->color().get() != this) {
    setRGBA(r, g, b, a);
    return;
  }
  bool shared = false;
  const QList<ECColorHandle*> handles = colorHandles();
  for (auto* h : handles) shared = shared || h != handle;
  if (!shared) {
    setRGBA(r, g, b, a);
    return;
  }
  const auto probe = colorWithComponents(r, g, b, a);
  // The probe clamps the request the way a stored colour would, so a request that ends up equal to
  // the present colour creates nothing.
  if (probe->hasSameComponentsAs(*this)) return;
  // The handle gets a colour of its own, so other users keep theirs; one undo step for both.
  ECUndoGroupGuard group(handle->undoManager());
  // Starts with the old components, so the change itself happens in setRGBA below. This colour has
  // no container and can find an undo manager only through its handles, which is why setColor
  // comes before setRGBA.
  auto own = colorWithComponents(m_r, m_g, m_b, m_a);
  handle->setColor(own);
  own->setRGBA(r, g, b, a);
}

void ECColor::hsv(float* h, float* s, float* v) const {
  const float mx = std::max({m_r, m_g, m_b});
  const float mn = std::min({m_r, m_g, m_b});
  const float d = mx - mn;
  *v = mx;
  *s = mx > 0 ? d / mx : 0;
  float hue = 0;
  // A grey has no spread and keeps hue 0, which also avoids dividing by zero. Pure green gives 0 +
  // 2 = 2 sixths, so 0.333; with red largest and blue above green the result is negative and is
  // moved up by one turn.
  if (d > 0) {
    if (mx == m_r) hue = std::fmod((m_g - m_b) / d, 6.0f);
    else if (mx == m_g) hue = (m_b - m_r) / d + 2;
    else hue = (m_r - m_g) / d + 4;
    hue /= 6.0f;
    if (hue < 0) hue += 1.0f;
  }
  *h = hue;
}

void ECColor::shiftHue(float dh, float ds, float dv, ECColorHandle* handle) {
  // A NaN shift counts as no shift; a NaN hue would otherwise reach the conversion to int in
  // hsvToRgb, which is undefined.
  if (std::isnan(dh)) dh = 0;
  if (std::isnan(ds)) ds = 0;
  if (std::isnan(dv)) dv = 0;
  float h, s, v;
  hsv(&h, &s, &v);
  h = h + dh;
  // Hue wraps around while saturation and value stop at their bounds: 0.9 shifted by 0.2 becomes
  // 0.1.
  h -= std::floor(h);
  s = std::clamp(s + ds, 0.0f, 1.0f);
  v = std::clamp(v + dv, 0.0f, 1.0f);
  float r, g, b;
  hsvToRgb(h, s, v, &r, &g, &b);
  // Alpha is passed on unshifted, and a shared colour is split for the handle as in any other edit
  // made through it.
  setRGBA(r, g, b, m_a, handle);
}

void ECColor::componentsDidChange(const QString& oldHash) {
  // Same test as in setRGBA, which left oldHash empty in this case, so no hash is formatted at
  // all.
  if (!hasObservers()) {
    didChangeValueForKey(QStringLiteral("colorHash"), oldHash, QVariant());  // the handles still hear of it
    return;
  }
  announceChange(QStringLiteral("colorHash"), oldHash);
}

void ECColor::didChangeValueForKey(const QString& key, const QVariant& oldValue, const QVariant& newValue) {
  ECObject::didChangeValueForKey(key, oldValue, newValue);
  // Iterated as a const copy: a handle may detach itself while told, and a non-const loop would copy.
  if (key == QLatin1String("colorHash") || kComponentKeys.contains(key)) {
    const QList<ECColorHandle*> handles = colorHandles();
    for (auto* h : handles) h->colorDidChangeInPlace(QStringLiteral("color"));
  } else if (key == QLatin1String("userColorDescription")) {
    const QList<ECColorHandle*> handles = colorHandles();
    for (auto* h : handles) h->colorDidChangeInPlace(QStringLiteral("userColorDescription"));
  } else if (key == QLatin1String("isUserCreated")) {
    if (auto* c = colorsContainer()) c->announceColorsChanged();
  }
}

QString ECColor::generatedColorDescription() const {
  // Rounds to the nearest byte: 0.5 becomes 127.5, then 128, written as 80. Alpha does not appear
  // in the text.
  auto byte = [](float f) { return int(std::lround(f * 255.0f)); };
  return QStringLiteral("#%1%2%3")
      .arg(byte(m_r), 2, 16, QLatin1Char('0'))
      .arg(byte(m_g), 2, 16, QLatin1Char('0'))
      .arg(byte(m_b), 2, 16, QLatin1Char('0'))
      .toUpper();
}

QList<ECColorHandle*> ECColor::colorHandles() const {
  // The copy shares its data until one side changes, so callers can loop over it while handles
  // attach or detach.
  auto guard = lockState();
  return m_handles;
}

bool ECColor::hasHandle(const ECColorHandle* handle) const {
  // The set mirrors the list only above the threshold; up to it the set is empty and the short
  // list is searched instead.
  if (m_handles.size() > kHandlesListedOnly) return m_handleSet.contains(handle);
  return std::find(m_handles.cbegin(), m_handles.cend(), handle) != m_handles.cend();
}

void ECColor::attachHandle(ECColorHandle* handle) {
  if (!handle || hasHandle(handle)) return;
  // One colour may serve thousands of handles (an imported drawing's common outline colour): the lists
  // before and after are only built when someone observes them (swatches watch the components only).
  const bool observed = isKeyObserved(QStringLiteral("colorHandles"));
  const QVariant old = observed ? QVariant::fromValue(handleList(*this)) : QVariant();
  {
    auto guard = lockState();
    m_handles.append(handle);
    // With a threshold of N, handle N + 1 copies the whole list into the set, and later ones are
    // added singly.
    if (m_handles.size() > kHandlesListedOnly + 1) {
      m_handleSet.insert(handle);
    } else if (m_handles.size() == kHandlesListedOnly + 1) {
      for (const auto* h : std::as_const(m_handles)) m_handleSet.insert(h);
    }
  }
  // Unobserved, nothing reacts to "colorHandles" here: merging thousands of colours skips the key tests.
  if (observed) announceChange(QStringLiteral("colorHandles"), old);
}

void ECColor::detachHandle(ECColorHandle* handle) {
  if (!hasHandle(handle)) return;
  const bool observed = isKeyObserved(QStringLiteral("colorHandles"));
  const QVariant old = observed ? QVariant::fromValue(handleList(*this)) : QVariant();
  {
    auto guard = lockState();
    // Listed once (attachHandle checks); handles mostly go in the order they came, found at the front.
    m_handles.removeOne(handle);
    // Back at the threshold the set is emptied, so it holds no outdated pointers when it is next
    // filled from the list.
    if (m_handles.size() > kHandlesListedOnly) m_handleSet.remove(handle);
    else m_handleSet.clear();
  }
  if (observed) announceChange(QStringLiteral("colorHandles"), old);
}

std::optional<QList<ECRef<ECBaseObject>>> ECColor::findReferencingBaseObjectsOfColor() const {
  ECColorsContainer* colors = colorsContainer();
  ECObjectsContainer* objects = colors ? colors->objectsContainer() : nullptr;
  // No value means that there is no objects container to search; an empty list means that no
  // object uses the colour.
  if (!objects) return std::nullopt;
  QList<ECRef<ECBaseObject>> out;
  for (const auto& o : objects->allObjectsIncludingSubObjects()) {
    for (const auto& h : ECColorsContainer::colorHandlesOwnedBy(*o, &ECBaseObject::staticClassInfo())) {
      if (h->color().get() == this) {
        out.append(o);
        // Lists an object once even if several of its handles use this colour.
        break;
      }
    }
  }
  return out;
}

ECColorsContainer* ECColor::colorsContainer() const {
  // The strong reference ends with this statement, so the pointer is valid only while something
  // else owns the container.
  return static_cast<ECColorsContainer*>(m_container.lock().get());
}

void ECColor::setColorsContainer(ECColorsContainer* container) {
  if (container) m_container = container->weak_from_this();
  else m_container.reset();
}

ECUndoManager* ECColor::undoManager() const {
  // The container's answer is final, even when it is null; handles are asked only when there is no
  // container.
  if (auto* c = colorsContainer()) return c->undoManager();
  const QList<ECColorHandle*> handles = colorHandles();
  for (auto* h : handles) {
    if (auto* m = h->undoManager()) return m;
  }
  return nullptr;
}

QColor ECColor::platformColor() const {
  auto guard = lockState();
  return QColor::fromRgbF(m_r, m_g, m_b, m_a);
}

QColor ECColor::opaquePlatformColor() const {
  auto guard = lockState();
  return QColor::fromRgbF(m_r, m_g, m_b, 1.0f);
}

void ECColor::setFromPlatformColor(const QColor& color) {
  if (!color.isValid()) return;
  // Colours given in another model, such as HSV or CMYK, are converted before their components are
  // read.
  const QColor rgb = color.toRgb();
  float r, g, b, a;
  rgb.getRgbF(&r, &g, &b, &a);
  setRGBA(r, g, b, a);
}

void ECColor::drawColorIndicatorOfColor(const ECColor* color, QPainter& painter, const QRectF& frame, bool withDarkerBorder,
                                        bool drawDescription) {
  if (!frame.isValid()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The half-unit inset centres the one-unit border on the pixels of a whole-numbered frame, so it
  // stays sharp and inside the frame.
  const QRectF inner = frame.adjusted(0.5, 0.5, -0.5, -0.5);
  // A null colour is allowed and is shown as white with a red diagonal.
  const QColor base = color ? color->platformColor() : QColor(Qt::white);
  if (color && base.alphaF() < 1.0) {
    // Checkerboard so translucency shows.
    const double cell = std::max(3.0, std::min(frame.width(), frame.height()) / 4.0);
    painter.save();
    // The last cells of a row or column may reach past inner, and the clip cuts them off. A 20 by
    // 40 frame gets cells of 5; very small frames stay at 3.
    painter.setClipRect(inner);
    painter.fillRect(inner, Qt::white);
    for (double y = inner.top(); y < inner.bottom(); y += cell) {
      for (double x = inner.left(); x < inner.right(); x += cell) {
        const bool dark = (int(std::floor((x - inner.left()) / cell)) + int(std::floor((y - inner.top()) / cell))) % 2;
        if (dark) painter.fillRect(QRectF(x, y, cell, cell), QColor(204, 204, 204));
      }
    }
    painter.restore();
  }
  // Drawn over the checkerboard, so the pattern shows through in proportion to the transparency.
  painter.fillRect(inner, base);
  if (!color) {
    painter.setPen(QPen(QColor(220, 40, 40), 1.0));
    painter.drawLine(inner.bottomLeft(), inner.topRight());
  }
  const QColor border = withDarkerBorder ? QColor(0, 0, 0, 150) : QColor(0, 0, 0, 60);
  painter.setPen(QPen(border, 1.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(inner);
  if (color && drawDescription) {
    const QString text = color->userColorDescription();
    if (!text.isEmpty()) {
      float h, s, v;
      color->hsv(&h, &s, &v);
      painter.setPen(v > 0.6f && base.alphaF() > 0.3 ? Qt::black : Qt::white);
      // The width for shortening the text takes off the same 2 units per side as the text
      // rectangle.
      painter.drawText(inner.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine,
                       painter.fontMetrics().elidedText(text, Qt::ElideRight, int(inner.width() - 4)));
    }
  }
  painter.restore();
}

/*
 * Builds the dictionaries that describe property editors. Factories bound to a property go through
 * forKey, which derives the identifier and the target key from the owner and the key; sliders and
 * number fields add withLimits, which reads the range from the property registry. Labels, buttons
 * and tool modes take a free name instead and write no target key. The chained modifiers then add
 * or replace entries in the same map, so the last write to a key wins.
 */
#include "ECValueDescription.h"

#include "ECClassInfo.h"
#include "ECLocalized.h"
#include "ECObject.h"

namespace K = ValueDescriptionKey;

namespace {
// The descriptor at the end of a key path, read on the objects the path passes through.
const ECPropertyDescriptor* descriptorForKeyPath(const ECObject& owner, const QString& keyPath) {
  // Splits at the last dot: for "textContainer.fontSize" the owner resolves "textContainer", and
  // the class of the object found there is asked for "fontSize". When the first part leads to no
  // object the answer is null.
  const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return owner.classInfo().property(keyPath);
  const ECObjectRef last = ecObjectFromVariant<ECObject>(owner.valueForKeyPath(keyPath.left(dot)));
  return last ? last->classInfo().property(keyPath.mid(dot + 1)) : nullptr;
}

// The variant holds a strong reference, so the object lives at least as long as the description.
// It must already be owned by a shared pointer, since shared_from_this throws otherwise.
QVariant variantOf(const ECObject& object) {
  return QVariant::fromValue(std::const_pointer_cast<ECObject>(object.shared_from_this()));
}
}  // namespace

ECValueDescription::ECValueDescription(const QString& editorClass, const QString& identifier, int order) {
  m_map.insert(K::PropertyEditorClassName, editorClass);
  m_map.insert(K::Identifier, identifier);
  m_map.insert(K::Order, order);
}

ECValueDescription ECValueDescription::forKey(const char* editorClass, const ECObject& owner, const QString& key,
                                              int order, const char* textKey) {
  // A key path goes into the identifier whole, dots included, and m_key keeps it so that
  // identifiedAs can later replace only the class part.
  ECValueDescription d(QLatin1String(editorClass), owner.className() + QLatin1Char('.') + key, order);
  d.m_key = key;
  d.m_map.insert(K::ValueTargetKey, key);
  if (textKey) d.m_map.insert(K::TextDescription, ECLocalizedString(QLatin1String(textKey)));
  return d;
}

ECValueDescription ECValueDescription::withLimits(const char* editorClass, const ECObject& owner, const QString& key,
                                                  int order, const char* textKey) {
  ECValueDescription d = forKey(editorClass, owner, key, order, textKey);
  // An unknown property or a limit that was not declared just leaves the entry out; the
  // description is still usable.
  if (const ECPropertyDescriptor* p = descriptorForKeyPath(owner, key)) {
    if (p->options.minValue) d.m_map.insert(K::MinValue, *p->options.minValue);
    if (p->options.maxValue) d.m_map.insert(K::MaxValue, *p->options.maxValue);
  }
  return d;
}

ECValueDescription ECValueDescription::slider(const ECObject& owner, const QString& key, int order,
                                              const char* textKey) {
  return withLimits("SliderValueEditor", owner, key, order, textKey);
}

ECValueDescription ECValueDescription::number(const ECObject& owner, const QString& key, int order,
                                              const char* textKey) {
  return withLimits("NumberValueEditor", owner, key, order, textKey);
}

ECValueDescription ECValueDescription::point(const ECObject& owner, const QString& key, int order,
                                             const char* textKey) {
  return forKey("PointValueEditor", owner, key, order, textKey);
}

ECValueDescription ECValueDescription::boolean(const ECObject& owner, const QString& key, int order,
                                               const char* textKey) {
  return forKey("BoolValueEditor", owner, key, order, textKey);
}

ECValueDescription ECValueDescription::popUp(const ECObject& owner, const QString& key, int order, const char* textKey,
                                             const QStringList& titles) {
  ECValueDescription d = forKey("PopUpValueEditor", owner, key, order, textKey);
  d.m_map.insert(K::PopUpMenuTitles, titles);
  QVariantList tags;
  // A tag is the position of its title, so reordering the titles renumbers them unless tags()
  // supplies fixed values.
  for (int i = 0; i < titles.size(); ++i) tags.append(i);
  d.m_map.insert(K::PopUpMenuTags, tags);
  return d;
}

ECValueDescription ECValueDescription::string(const ECObject& owner, const QString& key, int order,
                                              const char* textKey) {
  return forKey("StringValueEditor", owner, key, order, textKey);
}

ECValueDescription ECValueDescription::text(const ECObject& owner, const QString& key, int order, const char* textKey) {
  return forKey("TextValueEditor", owner, key, order, textKey);
}

ECValueDescription ECValueDescription::color(const ECObject& owner, const QString& key, int order,
                                             const char* textKey) {
  return forKey("ColorValueEditor", owner, key, order, textKey);
}

ECValueDescription ECValueDescription::colorHandle(const ECObject& owner, const QString& key, int order,
                                                   const char* textKey) {
  return forKey("ColorHandleValueEditor", owner, key, order, textKey);
}

ECValueDescription ECValueDescription::editor(const char* editorClass, const ECObject& owner, const QString& key,
                                              int order, const char* textKey) {
  return forKey(editorClass, owner, key, order, textKey);
}

ECValueDescription ECValueDescription::label(const ECObject& owner, const char* name, int order,
                                             const QString& labelString) {
  ECValueDescription d(QStringLiteral("LabelValueEditor"), owner.className() + QLatin1Char('.') + QLatin1String(name),
                       order);
  // Kept even though no target key is written, so that identifiedAs can still rebuild the
  // identifier from the name.
  d.m_key = QLatin1String(name);
  d.m_map.insert(K::LabelString, labelString);
  return d;
}

ECValueDescription ECValueDescription::button(const ECObject& owner, const char* name, int order,
                                              const char* placeholderType, const char* titleKey) {
  ECValueDescription d(QStringLiteral("ButtonValueEditor"), owner.className() + QLatin1Char('.') + QLatin1String(name),
                       order);
  d.m_key = QLatin1String(name);
  // Placeholder and title are independent: the map may end up with either, both or neither.
  if (placeholderType) d.m_map.insert(K::PlaceholderType, QLatin1String(placeholderType));
  if (titleKey) d.m_map.insert(K::Title, ECLocalizedString(QLatin1String(titleKey)));
  return d;
}

ECValueDescription ECValueDescription::toolMode(const ECObject& owner, const char* name, int order,
                                                const char* titleKey, const ECObject& object) {
  ECValueDescription d(QStringLiteral("EnterSingleObjectsToolsModeValueEditor"),
                       owner.className() + QLatin1Char('.') + QLatin1String(name), order);
  d.m_key = QLatin1String(name);
  if (titleKey) d.m_map.insert(K::Title, ECLocalizedString(QLatin1String(titleKey)));
  // The object whose mode is entered may differ from owner, which only supplies the class part of
  // the identifier.
  d.m_map.insert(K::ObjectForToolsMode, variantOf(object));
  return d;
}

ECValueDescription ECValueDescription::embedded(const QVariant& view) {
  // The default constructor writes no identifier and no order, and m_key stays empty.
  ECValueDescription d;
  d.m_map.insert(K::PropertyEditorClassName, QStringLiteral("EmbeddedSubViewValueEditor"));
  d.m_map.insert(K::EmbeddedView, view);
  return d;
}

ECValueDescription ECValueDescription::group(const QString& identifier, int order, const QString& title,
                                             const QVariantList& descriptions) {
  ECValueDescription d(QStringLiteral("GroupValueEditor"), identifier, order);
  // The title is stored as given, not looked up in the string tables as the text keys of the other
  // factories are.
  d.m_map.insert(K::Title, title);
  d.m_map.insert(K::GroupValueDescriptionProperties, descriptions);
  return d;
}

ECValueDescription& ECValueDescription::sliderRange(double minValue, double maxValue) {
  // Replaces whatever withLimits read from the registry, for this description only; the limits
  // declared for the property stay as they are.
  m_map.insert(K::MinValue, minValue);
  m_map.insert(K::MaxValue, maxValue);
  return *this;
}

ECValueDescription& ECValueDescription::round() { return set(K::RoundValue, true); }

ECValueDescription& ECValueDescription::usage(const QString& usageIdentifier) {
  return set(K::UsageIdentifier, usageIdentifier);
}

ECValueDescription& ECValueDescription::deltas() { return set(K::UsesDeltaValuesForAdditionalValueTargets, true); }

ECValueDescription& ECValueDescription::enabledBy(const QString& key) { return set(K::ValueEnabledKey, key); }

ECValueDescription& ECValueDescription::target(const ECObject& object) {
  // The identifier is left alone, so it still names the class of the owner given to the factory.
  return set(K::ValueTarget, variantOf(object));
}

ECValueDescription& ECValueDescription::identifiedAs(const QString& className) {
  // Rebuilds the whole identifier from m_key. Groups and embedded views have an empty m_key, so
  // for them this would leave only the class name and a dot.
  return set(K::Identifier, className + QLatin1Char('.') + m_key);
}

ECValueDescription& ECValueDescription::tags(const QVariantList& tags) { return set(K::PopUpMenuTags, tags); }

ECValueDescription& ECValueDescription::set(const QString& key, const QVariant& value) {
  // insert replaces an existing entry, which is what lets tags() and identifiedAs() override what
  // a factory wrote.
  m_map.insert(key, value);
  return *this;
}

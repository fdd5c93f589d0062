/*
 * Turns CSS text into a list of rules and answers which declarations apply to a given SVG element.
 * Each block's selector list is split, every supported selector becomes one rule, and the rule is
 * filed under a key taken from its last compound. A lookup gathers candidates through those keys,
 * checks each full selector by walking up the element's parents, then sorts the matches by
 * specificity and source order. Rules accumulate over calls, so sheets must be added in document
 * order for later ones to win ties.
 */
#include "ECSVGStyleSheet.h"

#include <algorithm>

namespace {

QString withoutComments(const QString& css) {
  QString out;
  out.reserve(css.size());
  for (qsizetype i = 0; i < css.size(); ++i) {
    if (css[i] == u'/' && i + 1 < css.size() && css[i + 1] == u'*') {
      const qsizetype end = css.indexOf(QLatin1String("*/"), i + 2);
      if (end < 0) break;
      i = end + 1;
      continue;
    }
    out += css[i];
  }
  return out;
}

// Style sheets beyond this are ignored rather than slowing every element down.
constexpr qsizetype maxRules = 20000;

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_'; }

}  // namespace

ECSVGDeclarations ECSVGStyleSheet::parseDeclarations(QStringView text) {
  ECSVGDeclarations out;
  for (QStringView part : text.split(u';', Qt::SkipEmptyParts)) {
    const qsizetype colon = part.indexOf(u':');
    // Skips parts with no colon and parts with nothing before it. Only the first colon splits, so
    // a value may contain more.
    if (colon <= 0) continue;
    const QString name = part.left(colon).trimmed().toString().toLower();
    QString value = part.mid(colon + 1).trimmed().toString();
    // "fill: red !important" yields the pair "!fill", "red": the mark is cut from the value and
    // moves to the name.
    const qsizetype important = value.indexOf(QLatin1String("!important"), 0, Qt::CaseInsensitive);
    if (important >= 0) value = value.left(important).trimmed();
    if (!name.isEmpty()) out.append({important >= 0 ? QLatin1Char('!') + name : name, value});
  }
  return out;
}

bool ECSVGStyleSheet::parseSelector(QStringView text, Selector& out) {
  int ids = 0, classes = 0, types = 0;
  QString spaced = text.toString();
  // Padding makes "a>b" split into the same three tokens as "a > b".
  spaced.replace(u'>', QLatin1String(" > "));
  bool child = false;
  for (QStringView token : QStringView(spaced).split(u' ', Qt::SkipEmptyParts)) {
    if (token == u'>') {
      // Rejects a leading ">" and two in a row; the check after the loop rejects a trailing one.
      if (out.chain.isEmpty() || child) return false;
      child = true;
      continue;
    }
    Compound c;
    c.child = child;
    child = false;
    qsizetype i = 0;
    auto readName = [&]() {
      const qsizetype start = i;
      while (i < token.size() && isNameChar(token[i])) ++i;
      return token.mid(start, i - start).toString();
    };
    // A "*" leaves the type empty, which matches any element name and adds nothing to the
    // specificity.
    if (i < token.size() && token[i] == u'*') ++i;
    else if (i < token.size() && isNameChar(token[i])) {
      c.type = readName();
      ++types;
    }
    while (i < token.size()) {
      const QChar kind = token[i++];
      const QString name = readName();
      if (name.isEmpty()) return false;
      if (kind == u'#') {
        c.id = name;
        ++ids;
      } else if (kind == u'.') {
        c.classes.append(name);
        ++classes;
      } else {
        return false;  // pseudo-classes, attribute selectors and other combinators are not supported
      }
    }
    out.chain.append(c);
  }
  if (child) return false;
  // "g.a #b" has one id, one class and one type, giving 10101. Up to 99 of a lower kind cannot
  // outweigh one of a higher kind.
  out.specificity = ids * 10000 + classes * 100 + types;
  return !out.chain.isEmpty();
}

void ECSVGStyleSheet::addRules(const QString& cssText) {
  const QString css = withoutComments(cssText);
  qsizetype pos = 0;
  while (pos < css.size()) {
    const qsizetype open = css.indexOf(u'{', pos);
    if (open < 0) break;
    // Blocks nest only inside at-rules, which we skip whole.
    qsizetype close = open + 1;
    int depth = 1;
    while (close < css.size() && depth > 0) {
      if (css[close] == u'{') ++depth;
      else if (css[close] == u'}') --depth;
      ++close;
    }
    const QString prelude = css.mid(pos, open - pos).trimmed();
    // close is one past the closing brace, so both braces come off the length: in "a{b}" open is 1
    // and close is 4, leaving 1. The max covers a "{" that ends the text, where the result would
    // be -1.
    const QStringView body = QStringView(css).mid(open + 1, std::max<qsizetype>(0, close - open - 2));
    pos = close;
    if (prelude.startsWith(u'@')) continue;
    const ECSVGDeclarations declarations = parseDeclarations(body);
    for (QStringView part : QStringView(prelude).split(u',', Qt::SkipEmptyParts)) {
      QString normalized = part.trimmed().toString();
      normalized.replace(u'\n', u' ').replace(u'\t', u' ');
      Selector selector;
      // Only the unsupported selector is lost; others in the same list still get their rules.
      if (!parseSelector(normalized, selector)) continue;
      if (m_rules.size() >= maxRules) return;
      // order equals the rule's index and keeps growing over calls, so it serves as source order
      // between sheets too.
      m_rules.append({selector, declarations, int(m_rules.size())});
      indexRule(m_rules.size() - 1);
    }
  }
}

bool ECSVGStyleSheet::matchesCompound(const Compound& c, const ECSVGElement& e) {
  if (!c.type.isEmpty() && c.type != e.name) return false;
  if (!c.id.isEmpty() && c.id != e.id()) return false;
  if (!c.classes.isEmpty()) {
    const QStringList own = e.attribute(QStringLiteral("class")).split(u' ', Qt::SkipEmptyParts);
    for (const QString& cls : c.classes)
      if (!own.contains(cls)) return false;
  }
  return true;
}

// Matching runs right to left from the subject. parseSelector refuses empty chains, so the last
// index is valid.
bool ECSVGStyleSheet::matches(const Selector& s, const ECSVGElement& e) { return matchesFrom(s, s.chain.size() - 1, e); }

// Whether e matches compound index with the compounds before it matching its ancestors as the combinators
// say. A descendant step tries each ancestor in turn, since a nearer match may fail further up; the chain's
// length bounds the depth of the search.
bool ECSVGStyleSheet::matchesFrom(const Selector& s, qsizetype index, const ECSVGElement& e) {
  if (!matchesCompound(s.chain[index], e)) return false;
  if (index == 0) return true;
  // Only one element can satisfy a child step, so there is nothing further to try when it fails.
  if (s.chain[index].child) return e.parent && matchesFrom(s, index - 1, *e.parent);
  for (const ECSVGElement* a = e.parent; a; a = a->parent) {
    if (matchesFrom(s, index - 1, *a)) return true;
  }
  return false;
}

// Files each rule under exactly one key, the narrowest its subject offers. ".a.b" goes under "a"
// only; matchesCompound still checks "b".
void ECSVGStyleSheet::indexRule(qsizetype index) {
  const Compound& subject = m_rules[index].selector.chain.back();
  if (!subject.id.isEmpty()) m_byId[subject.id].append(index);
  else if (!subject.classes.isEmpty()) m_byClass[subject.classes.first()].append(index);
  else if (!subject.type.isEmpty()) m_byType[subject.type].append(index);
  else m_universal.append(index);
}

ECSVGDeclarations ECSVGStyleSheet::declarationsFor(const ECSVGElement& element) const {
  QList<qsizetype> candidates = m_universal;
  const QString id = element.id();
  if (!id.isEmpty()) candidates += m_byId.value(id);
  for (const QString& cls : element.attribute(QStringLiteral("class")).split(u' ', Qt::SkipEmptyParts))
    candidates += m_byClass.value(cls);
  candidates += m_byType.value(element.name);
  // An element with class="a a" collects the same bucket twice, so duplicates must go or the
  // declarations would repeat.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  QList<const Rule*> matching;
  for (qsizetype i : candidates)
    if (matches(m_rules[i].selector, element)) matching.append(&m_rules[i]);
  std::stable_sort(matching.begin(), matching.end(), [](const Rule* a, const Rule* b) {
    return a->selector.specificity != b->selector.specificity ? a->selector.specificity < b->selector.specificity
                                                              : a->order < b->order;
  });
  ECSVGDeclarations out;
  for (const Rule* r : matching) out += r->declarations;
  return out;
}

#pragma once
// The CSS subset SVG files use: rules with type, class, id and universal selectors, compounds of these,
// descendant and child combinators and selector lists. Rules with any other selector are ignored; at-rules
// skipped. Declarations marked !important come back with their name prefixed by "!".

#include "ECSVGElement.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

using ECSVGDeclarations = QList<QPair<QString, QString>>;

class ECSVGStyleSheet {
 public:
  /// Adds the rules of one <style> element's text.
  void addRules(const QString& css);
  /// Declarations of every matching rule, in cascade order (least specific first, then source order).
  ECSVGDeclarations declarationsFor(const ECSVGElement& element) const;
  bool isEmpty() const { return m_rules.isEmpty(); }

  /// "name: value; …" as written in a style attribute or a rule body.
  static ECSVGDeclarations parseDeclarations(QStringView text);

 private:
  struct Compound {
    QString type;
    QString id;
    QStringList classes;
    /// Must be the child of the compound before it (">"), not any descendant.
    bool child = false;
  };
  struct Selector {
    QList<Compound> chain;  // ancestors first, subject last
    int specificity = 0;
  };
  struct Rule {
    Selector selector;
    ECSVGDeclarations declarations;
    int order = 0;
  };
  static bool parseSelector(QStringView text, Selector& out);
  static bool matchesCompound(const Compound& c, const ECSVGElement& e);
  static bool matches(const Selector& s, const ECSVGElement& e);
  static bool matchesFrom(const Selector& s, qsizetype index, const ECSVGElement& e);

  void indexRule(qsizetype index);

  QList<Rule> m_rules;
  // Rules by their subject's id, first class or type, so each element only tests rules that can match.
  QHash<QString, QList<qsizetype>> m_byId, m_byClass, m_byType;
  QList<qsizetype> m_universal;
};

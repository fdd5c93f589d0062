#pragma once
// The raw element tree read from an SVG file: only SVG elements (foreign namespaces dropped), attributes by
// local name ("xlink:href" and "href" both become "href"), character data as "#text" children. Internal to
// the importer; built once by ECSVGReader and then only read.

#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

/// An element's attributes in the order read. An element has a handful, so they are a flat list looked up
/// by a walk: a hash table per element took about 2.5 KB, most of a large drawing's tree.
class ECSVGAttributes {
 public:
  using Entry = std::pair<QString, QString>;  // local name, value
  void reserve(qsizetype n) { m_entries.reserve(size_t(n)); }
  /// Sets name's value, replacing one set before.
  void insert(const QString& name, const QString& value) {
    for (Entry& e : m_entries) {
      if (e.first == name) {
        e.second = value;
        return;
      }
    }
    m_entries.emplace_back(name, value);
  }
  /// name's value, or null when the element has no such attribute.
  const QString* find(QStringView name) const {
    for (const Entry& e : m_entries)
      if (e.first == name) return &e.second;
    return nullptr;
  }
  bool contains(QStringView name) const { return find(name) != nullptr; }
  QString value(QStringView name, const QString& fallback = QString()) const {
    const QString* v = find(name);
    return v ? *v : fallback;
  }
  qsizetype size() const { return qsizetype(m_entries.size()); }
  QStringList keys() const {
    QStringList out;
    for (const Entry& e : m_entries) out.append(e.first);
    return out;
  }
  std::vector<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
  std::vector<Entry>::const_iterator end() const { return m_entries.cend(); }
  /// The same names with the same values, in any order.
  bool operator==(const ECSVGAttributes& other) const {
    return size() == other.size() && std::all_of(begin(), end(), [&](const Entry& e) {
             const QString* v = other.find(e.first);
             return v && *v == e.second;
           });
  }

 private:
  std::vector<Entry> m_entries;
};

struct ECSVGElement {
  QString name;
  ECSVGAttributes attributes;
  std::vector<std::unique_ptr<ECSVGElement>> children;
  /// Character data of a "#text" node.
  QString text;
  const ECSVGElement* parent = nullptr;

  bool isText() const { return name == QLatin1String("#text"); }
  QString attribute(const QString& key) const { return attributes.value(key); }
  bool hasAttribute(const QString& key) const { return attributes.contains(key); }
  QString id() const { return attributes.value(u"id"); }
  /// Concatenated character data of this element's direct "#text" children.
  QString directText() const {
    QString s;
    for (const auto& c : children)
      if (c->isText()) s += c->text;
    return s;
  }
};

#pragma once
// The raw element tree read from an SVG file: only SVG elements (foreign namespaces dropped), attributes by
// local name ("xlink:href" and "href" both become "href"), character data as "#text" children. Internal to
// the importer; built once by ECSVGReader and then only read.

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

struct ECSVGElement {
  QString name;
  QHash<QString, QString> attributes;
  std::vector<std::unique_ptr<ECSVGElement>> children;
  /// Character data of a "#text" node.
  QString text;
  const ECSVGElement* parent = nullptr;

  bool isText() const { return name == QLatin1String("#text"); }
  QString attribute(const QString& key) const { return attributes.value(key); }
  bool hasAttribute(const QString& key) const { return attributes.contains(key); }
  QString id() const { return attributes.value(QStringLiteral("id")); }
  /// Concatenated character data of this element's direct "#text" children.
  QString directText() const {
    QString s;
    for (const auto& c : children)
      if (c->isText()) s += c->text;
    return s;
  }
};

#pragma once
// The SVG importer's failures: one domain and its codes; the detail of each error names the cause.

#include "ECError.h"

#include <QString>
#include <QStringList>

namespace ECErrorDomain {
inline const QString SVGImporter = QStringLiteral("ECSVGImporter");
}  // namespace ECErrorDomain

namespace ECSVGErrors {
enum Code : int {
  Unreadable = 1,  // no file, not a file, cannot be opened
  NotSVG = 2,      // not well-formed XML, or no <svg> root
  OverLimits = 3,  // larger, deeper or more numerous than the importer and the document allow
};
/// The importer's text of key with %1, %2, … filled from arguments.
QString text(const char* key, const QStringList& arguments = {});
ECError unreadable(const QString& detail);
ECError notSVG(const QString& detail);
ECError overLimits(const QString& detail);
}  // namespace ECSVGErrors

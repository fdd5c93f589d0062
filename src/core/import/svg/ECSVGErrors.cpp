/*
 * Builds the SVG importer's errors: each maker joins its code with the localized message for its
 * key and hands detail on as given, while text also fills arguments into a message.
 */
#include "ECSVGErrors.h"

#include "ECLocalized.h"

namespace ECSVGErrors {
QString text(const char* key, const QStringList& arguments) { return ECLocalized::fill(ECLocalizedString(QLatin1String(key)), arguments); }
ECError unreadable(const QString& detail) {
  return ECError::make(ECErrorDomain::SVGImporter, Unreadable, text("_SVGImportError_Unreadable"), detail);
}
ECError notSVG(const QString& detail) {
  return ECError::make(ECErrorDomain::SVGImporter, NotSVG, text("_SVGImportError_NotSVG"), detail);
}
ECError overLimits(const QString& detail) {
  return ECError::make(ECErrorDomain::SVGImporter, OverLimits, text("_SVGImportError_OverLimits"), detail);
}
}  // namespace ECSVGErrors

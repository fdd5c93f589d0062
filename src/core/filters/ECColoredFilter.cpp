#include "ECColoredFilter.h"

#include "ECColorHandle.h"

const ECClassInfo& ECColoredFilter::staticClassInfo() {
  using F = ECColoredFilter;
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECColoredFilter", &ECBaseFilter::staticClassInfo());
    return ecStyleColorProperties(b, &F::m_styleColor, "colorHandle", "color").build();
  }();
  return *info;
}

QVariantMap ECColoredFilter::colorDescription(int order) const {
  QVariantMap d = valueDescription(QStringLiteral("ColorHandleValueEditor"), "colorHandle", order, ecFilterText("_FilterValue_Color"));
  // A style outside any document has no canvas colours to offer.
  if (!colorHandle()->colorsContainer()) d.insert(QStringLiteral("DisableColorsFromCanvas"), true);
  return d;
}

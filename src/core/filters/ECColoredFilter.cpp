/*
 * Publishes the colour of a single-coloured style as two properties backed by one ECStyleColor,
 * and describes the colour well for its editor.
 */
#include "ECColoredFilter.h"

#include "ECColorHandle.h"
#include "ECValueDescription.h"

const ECClassInfo& ECColoredFilter::staticClassInfo() {
  using F = ECColoredFilter;
  // The lambda gives the builder a name to pass on, while the static still runs it only once.
  static const ECClassInfo* info = [] {
    ECClassBuilder<F> b("ECColoredFilter", &ECBaseFilter::staticClassInfo());
    return ecStyleColorProperties(b, &F::m_styleColor, "colorHandle", "color").build();
  }();
  return *info;
}

QVariantMap ECColoredFilter::colorDescription(int order) const {
  ECValueDescription d =
      ECValueDescription::colorHandle(*this, "colorHandle", order, "_FilterValue_Color").target(*this);
  // A style outside any document has no canvas colours to offer.
  if (!colorHandle()->colorsContainer()) d.set(ValueDescriptionKey::DisableColorsFromCanvas, true);
  return d;
}

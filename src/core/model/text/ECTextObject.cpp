#include "ECTextObject.h"

#include "ECKindStrings.h"

#include <cmath>
#include <utility>

const ECClassInfo& ECTextObject::staticClassInfo() {
  using T = ECTextObject;
  // The size follows the copied text container: a copy that set it too would lay out and scale its own
  // starting text first, only to drop that container for the copied one.
  static const ECClassInfo* info =
      ECClassBuilder<T>("ECTextObject", &ECBaseTextObject::staticClassInfo())
          .factory([] { return std::make_shared<T>(); })
          .accessor<QSizeF>(
              "size", [](const T& o) { return o.size(); }, [](T& o, const QSizeF& s) { o.storeSize(s); },
              {.flags = ECPropertyArchived | ECPropertyUndoable | ECPropertyPlacesOutline,
               .affects = {"frame", "hasAnyContentToPreview"}})
          .build();
  return *info;
}

ECTextObject::ECTextObject(ECObjectsContainer* container) : ECBaseTextObject(container) {
  textContainer()->initialize(ECKindString("_TextDefaultText"), 72);
}

QSizeF ECTextObject::size() const {
  // While being read: what was read, so that reading lays out nothing; the text is laid out on first use.
  if (isSettingStoredValues()) return m_readSize.value_or(QSizeF());
  return layout().size;
}

std::optional<QSizeF> ECTextObject::standardSize() const {
  ECTextLayoutInput in = textContainer()->layoutInput();
  in.fontSize = 72;
  return ECLayOutText(in).size;
}

QString ECTextObject::displayName() const {
  const QString text = textForDisplayName();
  return text.isEmpty() ? ECKindString("_ObjectName_Text") : text;
}

void ECTextObject::storeSize(const QSizeF& s) {
  if (isSettingStoredValues()) {
    m_readSize = s;
    m_readSizeText = textContainer();
    return;
  }
  // The text keeps its proportions: the height decides, or the width when only the width changed.
  const QSizeF current = layout().size;
  if (!std::isfinite(s.width()) || !std::isfinite(s.height())) return;
  double factor = 0;
  if (current.height() > 0 && s.height() > 0 && std::abs(s.height() - current.height()) > 1e-9) {
    factor = s.height() / current.height();
  } else if (current.width() > 0 && s.width() > 0) {
    factor = s.width() / current.width();
  }
  if (factor > 0 && std::abs(factor - 1) > 1e-12) textContainer()->setFontSizeWithoutUndo(textContainer()->fontSize() * factor);
}

void ECTextObject::storedValuesDidFinish() {
  ECBaseTextObject::storedValuesDidFinish();
  const std::optional<QSizeF> read = std::exchange(m_readSize, std::nullopt);
  const bool sameText = m_readSizeText.lock() == textContainer();
  m_readSizeText.reset();
  if (read && sameText) storeSize(*read);
}

void ECTextObject::announceTextLayoutChange() {
  announceChange(QStringLiteral("size"), QVariant());
  ECBaseTextObject::announceTextLayoutChange();
}

#include "SharedFontPanel.h"

#include "Localized.h"
#include "WindowActivity.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLineEdit>

namespace {
bool sameStyle(const QFont& a, const QFont& b) {
  return a.weight() == b.weight() && a.italic() == b.italic() && a.styleName() == b.styleName();
}

double sizeInPoints(const QFont& f) { return f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize(); }

// The family's regular style: one named so, else the upright style whose weight is nearest the normal one.
QString regularStyle(const QString& family) {
  static const QStringList regularNames{QStringLiteral("Regular"), QStringLiteral("Normal"), QStringLiteral("Book"), QStringLiteral("Roman")};
  const QStringList styles = QFontDatabase::styles(family);
  for (const QString& style : styles) {
    if (regularNames.contains(style, Qt::CaseInsensitive)) return style;
  }
  QString best;
  int bestDistance = 0;
  for (const QString& style : styles) {
    if (QFontDatabase::italic(family, style)) continue;
    const int distance = std::abs(QFontDatabase::weight(family, style) - int(QFont::Normal));
    if (best.isEmpty() || distance < bestDistance) best = style, bestDistance = distance;
  }
  return best.isEmpty() ? styles.value(0) : best;
}
}  // namespace

SharedFontPanel::SharedFontPanel(QObject* parent) : QObject(parent) {}

SharedFontPanel* SharedFontPanel::sharedFontPanel() {
  static QPointer<SharedFontPanel> panel;
  if (!panel) panel = new SharedFontPanel(QCoreApplication::instance());
  return panel;
}

void SharedFontPanel::setPanelFont(const QFont& font, bool) {
  m_current = font;
  m_previous = font;
  showFontInDialog();
}

void SharedFontPanel::showFontInDialog() {
  if (!m_dialog) return;
  // The dialog finds a style by its name; without one it shows the family's first style (an oblique, say),
  // so the name of the face the font really draws with goes along.
  QFont shown = m_current;
  if (shown.styleName().isEmpty()) shown.setStyleName(QFontInfo(shown).styleName());
  // Showing the selection's font is not a choice: the dialog's change signal must not convert anything.
  m_showingFont = true;
  m_dialog->setCurrentFont(shown);
  m_showingFont = false;
  // The next choice is compared with the dialog's reading of the font (its sizes are whole points), so
  // what the dialog rounded is not taken for a change.
  m_current = m_previous = m_dialog->currentFont();
  fitSampleToFont(m_current);
}

void SharedFontPanel::fitSampleToFont(const QFont& font) {
  if (!m_dialog) return;
  // The dialog's sample line keeps the height it was laid out with: a large size would be cut off.
  QLineEdit* sample = nullptr;
  for (QLineEdit* edit : m_dialog->findChildren<QLineEdit*>()) {
    if (qobject_cast<QGroupBox*>(edit->parentWidget())) sample = edit;
  }
  if (!sample) return;
  const int height = std::min(QFontMetrics(font).height() + 12, 240);
  if (sample->minimumHeight() != height) sample->setMinimumHeight(height);
}

void SharedFontPanel::orderFrontFontPanel() {
  if (!m_dialog) {
    // Not parented to a document window: the panel outlives every window, as the platform's does.
    auto* dialog = new QFontDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    dialog->setWindowTitle(Localized("_FontPanel_Title"));
    dialog->setModal(false);
    // A panel: focus in it leaves the document window the main window, whose canvas the choices reach.
    WindowActivity::setRole(dialog, WindowActivity::Role::Panel);
    connect(dialog, &QFontDialog::currentFontChanged, this, &SharedFontPanel::userChoseFont);
    connect(this, &QObject::destroyed, dialog, &QObject::deleteLater);
    m_dialog = dialog;
    showFontInDialog();
  }
  m_dialog->show();
  m_dialog->raise();
  m_dialog->activateWindow();
}

bool SharedFontPanel::isVisible() const { return m_dialog && m_dialog->isVisible(); }

void SharedFontPanel::userChoseFont(const QFont& chosen) {
  if (m_showingFont) return;
  QFont font = chosen;
  // A new family starts in its regular style; the dialog would keep the style's name or take the family's
  // first style (a demi-bold italic, say).
  if (m_dialog && font.family() != m_current.family()) {
    const QString regular = regularStyle(font.family());
    if (!regular.isEmpty() && regular != font.styleName()) {
      font.setStyleName(regular);
      m_showingFont = true;
      m_dialog->setCurrentFont(font);
      m_showingFont = false;
      font = m_dialog->currentFont();
    }
  }
  fitSampleToFont(font);
  m_previous = m_current;
  m_current = font;
  emit changeFont();
  // The converted texts now show the choice: the next choice is compared with it.
  m_previous = m_current;
}

QFont SharedFontPanel::convertFont(const QFont& font) const {
  QFont converted = font;
  if (m_current.family() != m_previous.family()) converted.setFamily(m_current.family());
  if (!sameStyle(m_current, m_previous)) {
    // Weight and slant keep the text's font open to later bold and italic changes; the style's name is
    // kept only for a face they cannot reach (a condensed one).
    converted.setStyleName(QString());
    converted.setWeight(m_current.weight());
    converted.setItalic(m_current.italic());
    if (!m_current.styleName().isEmpty() && QFontInfo(converted).styleName() != m_current.styleName())
      converted.setStyleName(m_current.styleName());
  }
  const double size = sizeInPoints(m_current);
  if (size > 0 && size != sizeInPoints(m_previous)) converted.setPointSizeF(size);
  return converted;
}

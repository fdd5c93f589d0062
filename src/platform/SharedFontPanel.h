#pragma once
// The application's one font panel: the platform's font dialog, modeless and without buttons. A canvas
// tells it the selection's font; each choice the user makes is announced (changeFont), and the main
// window's canvas converts the font of every selected text with convertFont. A choice changes only what
// differs from the font the panel showed before (family, style, size), so texts in different fonts keep
// what the user did not touch.

#include <QFont>
#include <QObject>
#include <QPointer>

#include <QFontDialog>

class SharedFontPanel : public QObject {
  Q_OBJECT
 public:
  static SharedFontPanel* sharedFontPanel();

  /// The font the panel shows (the selection's); not a choice of the user, so nothing is announced.
  void setPanelFont(const QFont& font, bool isMultiple);
  QFont panelFont() const { return m_current; }
  /// Shows the panel in front, made on first use, with the panel font.
  void orderFrontFontPanel();
  bool isVisible() const;
  /// The dialog; none until the panel was first shown.
  QFontDialog* dialog() const { return m_dialog; }

  /// font with the attributes of the last choice that differ from the font shown before it.
  QFont convertFont(const QFont& font) const;

 signals:
  /// The user chose a font in the panel.
  void changeFont();

 private:
  explicit SharedFontPanel(QObject* parent);
  void userChoseFont(const QFont& font);
  void showFontInDialog();
  /// Makes the dialog's sample line tall enough for the font.
  void fitSampleToFont(const QFont& font);

  QPointer<QFontDialog> m_dialog;
  QFont m_previous;
  QFont m_current;
  bool m_showingFont = false;
};

#pragma once
// A colour well: a swatch button whose click makes it the shared colour panel's receiver. Every colour the
// user picks in the panel while the well is active becomes the well's colour and is reported once by
// colorChanged; setColor (the model's colour) reports nothing. An active well draws a thicker frame; a
// disabled well lets the panel go, and one that is hidden (its window closed) or destroyed closes it.

#include <QAbstractButton>
#include <QColor>

class ColorWell : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ColorWell(QWidget* parent = nullptr);
  ~ColorWell() override;

  QColor color() const { return m_color; }
  /// Shows color; the panel follows while this well is active. Not reported.
  void setColor(const QColor& color);
  /// Whether the panel offers the alpha channel for this well (default on).
  void setShowsAlpha(bool on) { m_showsAlpha = on; }
  bool showsAlpha() const { return m_showsAlpha; }
  bool isActive() const;
  /// Makes this well the panel's receiver and shows the panel (what a click does).
  void activate();
  void deactivate();
  /// What the panel reports while this well is active: takes color and reports it (tests use it too).
  void takeColorFromPanel(const QColor& color);
  QSize sizeHint() const override;

 signals:
  void colorChanged(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void closePanelIfActive();
  QColor m_color{Qt::white};
  bool m_showsAlpha = true;
};

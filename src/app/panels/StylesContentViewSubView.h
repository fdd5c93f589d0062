#pragma once
// One entry of the styles panel: a title pill (24 pt) with the style's icon, name and two small buttons,
// a red warning line when the style cannot work on its object, and the style's property editor below.
// Left of the pill runs the timeline that joins the entries. Dragging the title moves the entry; the panel
// decides the new order.
//
// Geometry in points, y down, in the entry's own coordinates.

#include "ECObservation.h"
#include "ECTypes.h"
#include "NotificationCenter.h"
#include "ToolkitActionTarget.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

class ECBaseFilter;
class ECBaseObject;
class ECShadedMaterialFilter;
#include "PropertyEditorView.h"
#include <QLabel>
class StylesContentView;

/// A small icon button of the title pill: its mask tinted by the general tint, painted at its opacity.
class StylesContentViewBaseSubViewTitleButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)
 public:
  explicit StylesContentViewBaseSubViewTitleButton(const QImage& iconMask, QWidget* parent = nullptr);
  QImage iconMask() const { return m_iconMask; }
  void setIconMask(const QImage& mask);
  /// The shown image: the mask tinted for the general tint.
  QImage shownImage() const { return m_shown; }
  double alphaValue() const { return m_alpha; }
  void setAlphaValue(double alpha);
  /// The action runs on the press instead of the click.
  void setActsOnPress(bool on) { m_actsOnPress = on; }
  bool actsOnPress() const { return m_actsOnPress; }
  void setAction(std::function<void()> action) { m_action = std::move(action); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void updateButtonIcon();
  QImage m_iconMask;
  QImage m_shown;
  double m_alpha = 0.25;
  bool m_actsOnPress = false;
  bool m_pressedInside = false;
  std::function<void()> m_action;
  NotificationObservation m_tintObservation;
};

class StylesContentViewBaseSubView : public QWidget {
  Q_OBJECT
 public:
  StylesContentViewBaseSubView(const QRect& frame, StylesContentView* panel);
  ~StylesContentViewBaseSubView() override;

  // What a kind of entry shows; announced with the signals below.
  virtual ECObject* objectForCompare() const { return nullptr; }
  virtual QString title() const { return QStringLiteral("NO TITLE"); }
  virtual QImage icon() const { return QImage(); }
  virtual QString invalidWarningString() const { return QString(); }
  virtual QList<QWidget*> titleButtons() { return {}; }

  static constexpr int titleHeight = 24;
  static constexpr int leftMargin = 28;
  QRect titleRect() const { return QRect(leftMargin, 0, width() - leftMargin, titleHeight); }

  /// 24 + the editor's height at width − 28, plus the warning's height when shown.
  double requiredHeightForWidth(double width) const;
  void layoutSubviews();
  void frameDidChange() { layoutSubviews(); }
  void noteHeightDidChange();
  void updateWarningLabel();
  void setBackgroundColor(const QColor& color);
  QColor backgroundColor() const { return m_backgroundColor; }

  void updateTitleButtons();
  void updateTitleButtonsOpacitiesAnimated(bool animated);
  void layoutTitleButtons();
  void updateShadow();
  /// The hover state from the pointer's position now.
  void updateHoverFromCursor();

  bool isCurrentlyMovingByUser() const { return m_movingByUser; }
  bool mouseIsInsideTitle() const { return m_mouseInsideTitle; }
  PropertyEditorView* propertyEditorView() const { return m_editor; }
  QLabel* invalidWarningLabel() const { return m_warningLabel; }
  const QList<QWidget*>& currentTitleButtons() const { return m_currentTitleButtons; }
  StylesContentView* stylesContentView() const { return m_panel; }

  /// Ends observations, releases the editor and clears the panel reference; safe twice.
  virtual void teardown();
  bool isTornDown() const { return m_tornDown; }

 signals:
  void titleButtonsChanged();
  void iconChanged();
  void titleChanged();
  void invalidWarningStringChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  /// Runs once after construction, when the subclass is complete: the initial handlers of the own keys.
  void finishInit();
  void setHoverInsideTitle(bool inside);

  QPointer<StylesContentView> m_panel;

 private:
  void drawTimeline(QPainter& painter);
  QPointer<PropertyEditorView> m_editor;
  QPointer<QLabel> m_warningLabel;
  QPointer<QHBoxLayout> m_titleButtonsRow;
  QPointer<QVBoxLayout> m_warningRow;
  QColor m_backgroundColor;
  QList<QWidget*> m_currentTitleButtons;
  bool m_movingByUser = false;
  bool m_mouseDownInTitle = false;
  bool m_mouseInsideTitle = false;
  QPoint m_mouseDownPoint;
  NotificationObservation m_tintObservation;
  bool m_observersAdded = false;
  bool m_tornDown = false;
};

class StylesContentViewFilterSubView : public StylesContentViewBaseSubView, public ToolkitActionTarget {
  Q_OBJECT
 public:
  StylesContentViewFilterSubView(const QRect& frame, StylesContentView* panel, const ECRef<ECBaseFilter>& filter);
  ~StylesContentViewFilterSubView() override;

  ECObject* objectForCompare() const override;
  QString title() const override;
  QImage icon() const override;
  QString invalidWarningString() const override;
  QList<QWidget*> titleButtons() override;
  void teardown() override;

  ECRef<ECBaseFilter> filter() const { return m_filter; }
  void updatePropertyView();
  /// The closed list of actions its descriptions may name.
  bool performToolkitAction(const QString& action, QObject* sender, const QVariant& argument) override;
  void deleteFilter();
  void toggleEnabled();
  void editShadedMaterial();
  void editGeneratedPatternClipart();
  void convertFilterToPath();
  void enterSingleObjectMode(QObject* sender);
  /// The button a style of this kind adds below its values; empty for none, nullopt for no style.
  std::optional<QVariantList> filterSpecificPropertiesForFilter(const ECRef<ECBaseFilter>& filter) const;
  /// The descriptions with their tool-mode buttons aimed at this entry, in groups too; the input stays.
  QVariantList prepareSingleObjectToolsModeEditorsWithObjectSpecificValueEditorsInDictionaries(const QVariantList& descriptions,
                                                                                              const ECRef<ECObject>& object);
  StylesContentViewBaseSubViewTitleButton* deleteTitleButton() const { return m_deleteButton; }
  StylesContentViewBaseSubViewTitleButton* enableTitleButton() const { return m_enableButton; }

  /// The shaded-material sheet, filled in by the sheets' own code: shows it on window for the style
  /// (index in its object's styles) and keeps it alive while open. Without it the button is left out.
  using ShadedMaterialSheetOpener =
      std::function<void(QWidget* window, const ECRef<ECBaseFilter>& filter, const ECRef<ECBaseObject>& object, int indexOfFilter)>;
  static void setShadedMaterialSheetOpener(ShadedMaterialSheetOpener opener);
  static bool hasShadedMaterialSheetOpener();

 private:
  static ShadedMaterialSheetOpener& shadedMaterialOpener();
  ECRef<ECBaseFilter> m_filter;
  ECObservation m_observations[3];
  QPointer<StylesContentViewBaseSubViewTitleButton> m_deleteButton;
  QPointer<StylesContentViewBaseSubViewTitleButton> m_enableButton;
};

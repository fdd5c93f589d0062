#pragma once
// The typography suggestions wizard as a sheet over a document: every opening starts with empty fields; the
// chosen logo is inserted into the document's canvas, scaled to leave 15 % of the canvas free on each side
// and centred, and the result's background is added, or after asking put in place of the document's own.

#include "BaseSheet.h"
#include "ECBaseObject.h"
#include "TypographySuggestionsMainView.h"

#include <QPointer>

class ECObjectsContainer;

class TypographySuggestionsSheet : public BaseSheet, public TypographySuggestionsMainViewDelegate {
  Q_OBJECT
 public:
  explicit TypographySuggestionsSheet(const ECRef<ECObjectsContainer>& currentObjectsContainer,
                                      QObject* parent = nullptr);
  ~TypographySuggestionsSheet() override;

  QString nibName() const override { return QStringLiteral("TypographySuggestionsSheet"); }
  QString title() const override;
  bool isResizable() const override { return true; }
  QSizeF initialSize() const override;
  QSizeF minSheetSize() const override { return QSizeF(1000, 550); }
  QSizeF maxSheetSize() const override { return QSizeF(2000, 2000); }
  bool loadNib(QWidget* contentView) override;
  void nibDidLoad() override;
  void sheetDidAppear() override {}
  /// Tears the wizard down first, so that nothing it generates reaches the sheet afterwards.
  void close(QObject* sender = nullptr) override;

  void resultHasBeenSelectedForFurtherUse(const ECTypographyResultRef& result,
                                          TypographySuggestionsMainView* mainView) override;

  /// The factor that fits a logo of rectangle logo into a canvas of that size less 30 % of each side; 1 when
  /// either is empty or the factor would not be finite and positive.
  static double scaleForLogo(const QSizeF& canvas, const QRectF& logo);
  /// Scales the logo by that factor and centres it on the canvas (an empty logo is only centred).
  static void placeLogoOnCanvas(ECBaseObject& logo, const QSizeF& canvas);

  TypographySuggestionsMainView* mainView() const { return m_mainView; }
  QWidget* containerView() const { return m_containerView; }

 private:
  void insertResult(const ECTypographyResultRef& result);
  /// Adds the logo and, when given, the background behind everything (in place of the document's own when
  /// replacingBackgrounds), as one step to undo.
  void insertIntoDocument(const ECBaseObjectRef& logo, const ECBaseObjectRef& background, bool replacingBackgrounds);

  ECRef<ECObjectsContainer> m_currentObjectsContainer;
  QPointer<QWidget> m_containerView;
  QPointer<TypographySuggestionsMainView> m_mainView;
  bool m_inserting = false;
};

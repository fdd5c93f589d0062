#pragma once
// The typography suggestions wizard: a view that shows one step at a time and slides from step to step. It
// turns a name, optional initials and an optional tagline (one input object the host owns and the steps edit
// in place) into logo layouts, then into styled variants of one chosen layout, and hands the chosen styled
// result to its host (the start-up window's typography section or the sheet over a document).
//
// Steps, in order: name and initials, tagline, suggestions, letter substitutions (skipped for results whose
// letters cannot be substituted), styles. Each step is created when the user goes forward to it and lives
// until it is popped; a step that leaves with a slide lives until the slide has ended. Going back returns to
// the very step that was left. A step hands the next one the result it was given or chose.
//
// Step geometry, y down: the content fills the step less 80 on each side that has a button (the name step
// keeps both margins), the buttons (32 × 96) stand 24 from the edges, centred vertically.
//
// Main thread only.

#include "ECObjectsContainerNameTypographySuggestionsGenerator.h"

#include <QAbstractButton>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QWidget>
#include <functional>

Q_DECLARE_METATYPE(ECTypographyResultRef)

class TypographySuggestionsBaseContentView;
class TypographySuggestionsMainView;

class TypographySuggestionsMainViewDelegate {
 public:
  virtual ~TypographySuggestionsMainViewDelegate() = default;
  virtual void resultHasBeenSelectedForFurtherUse(const ECTypographyResultRef& result,
                                                  TypographySuggestionsMainView* mainView) = 0;
};

class TypographySuggestionsMainView : public QWidget {
  Q_OBJECT
 public:
  /// How a step comes to the front.
  enum Animation { ShowAtOnce = 0, SlideBackward = 1, SlideForward = 2 };
  static constexpr double slideDuration = 0.4;

  explicit TypographySuggestionsMainView(QWidget* parent = nullptr);
  ~TypographySuggestionsMainView() override;
  /// Tears every step down and lets go of the input and the delegate; safe to call twice.
  void teardown();

  /// Keeps the input and pushes a new name step (every call does).
  void setInput(const ECTypographyInputRef& input);
  ECTypographyInputRef input() const { return m_input; }
  void setDelegate(TypographySuggestionsMainViewDelegate* delegate) { m_delegate = delegate; }
  TypographySuggestionsMainViewDelegate* delegate() const { return m_delegate; }

  TypographySuggestionsBaseContentView* frontView() const { return m_front; }
  /// The steps behind the front one, oldest first.
  QList<TypographySuggestionsBaseContentView*> previousFrontViews() const;

  /// The step becomes the front one; the one in front so far goes behind it with the forward slide (the
  /// very first step shows at once). The main view owns the step.
  void pushNewFrontView(TypographySuggestionsBaseContentView* step);
  /// Back to the previous step with the backward slide; the leaving step is torn down after the slide. NO
  /// without a previous step.
  bool popFrontView();
  /// Back to the first step; the steps between go at once, the leaving one after the slide.
  bool popToFirstFrontView();
  void orderInFrontView(TypographySuggestionsBaseContentView* step, Animation animation,
                        std::function<void()> completion);
  /// Hands the result to the delegate.
  void handleSelectedResultForFurtherUse(const ECTypographyResultRef& result);
  /// A slide is running (for tests and the hosts).
  bool isSliding() const { return m_slides > 0; }

 signals:
  /// After a step came to the front and its slide ended.
  void frontViewDidBecomeVisible(TypographySuggestionsBaseContentView* step);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void releaseStep(TypographySuggestionsBaseContentView* step);

  QPointer<TypographySuggestionsBaseContentView> m_front;
  QList<QPointer<TypographySuggestionsBaseContentView>> m_previous;
  TypographySuggestionsMainViewDelegate* m_delegate = nullptr;
  ECTypographyInputRef m_input;
  int m_slides = 0;
};

/// The next and back buttons: a template image with an alpha the steps fade in.
class TypographySuggestionsStepButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(qreal alphaValue READ alphaValue WRITE setAlphaValue)
 public:
  TypographySuggestionsStepButton(const QString& imageName, QWidget* parent);
  qreal alphaValue() const { return m_alpha; }
  void setAlphaValue(qreal alpha);
  QSize sizeHint() const override { return QSize(32, 96); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_imageName;
  qreal m_alpha = 1;
};

class TypographySuggestionsBaseContentView : public QWidget {
  Q_OBJECT
 public:
  /// A step's kind in the fixed order: its name, whether it agrees to show for the result the previous step
  /// hands on, and how it is made.
  struct StepClass {
    QString name;
    std::function<bool(TypographySuggestionsMainView*, const ECTypographyResultRef&)> canShow;
    std::function<TypographySuggestionsBaseContentView*(TypographySuggestionsMainView*, const ECTypographyResultRef&)>
        create;
  };
  static const QList<StepClass>& allOrderedContentViewClasses();
  /// The first class after step's (the first of all for none) that agrees to show for the information step
  /// hands on; none after the last.
  static const StepClass* nextContentViewClassForContentView(const TypographySuggestionsBaseContentView* step,
                                                             TypographySuggestionsMainView* mainView);
  /// Makes a step and builds its interface.
  template <typename Step>
  static TypographySuggestionsBaseContentView* make(TypographySuggestionsMainView* mainView,
                                                    const ECTypographyResultRef& information) {
    auto* step = new Step(mainView, information);
    step->loadInterface();
    return step;
  }

  TypographySuggestionsBaseContentView(TypographySuggestionsMainView* mainView,
                                       const ECTypographyResultRef& information);
  ~TypographySuggestionsBaseContentView() override;
  /// Drops observations, the interface and the buttons; overrides tear down their own parts first, then
  /// call this. Safe to call twice.
  virtual void teardown();
  bool isTornDown() const { return m_tornDown; }

  TypographySuggestionsMainView* mainView() const { return m_mainView; }
  /// What the previous step handed on (the chosen result), none for the first two steps.
  ECTypographyResultRef information() const { return m_information; }
  bool hadBeenVisibleInThePast() const { return m_hadBeenVisibleInThePast; }
  TypographySuggestionsStepButton* nextButton() const { return m_nextButton; }
  TypographySuggestionsStepButton* backButton() const { return m_backButton; }
  QWidget* contentView() const { return m_contentView; }

  // Hooks.
  virtual QRect rectForContent() const;
  virtual void buildBackNextButtons();
  virtual void alignBackNextButtons();
  /// The interface's name (the class name): it names the content view and a failure to build it.
  virtual QString nibName() const = 0;
  /// Builds the step's content into contentView; false when it cannot.
  virtual bool loadNib(QWidget* contentView) = 0;
  virtual void nibDidLoad();
  virtual void alignSubViews();
  virtual void willBecomeVisible();
  virtual void didBecomeVisible();
  virtual void willBeRemoved() {}
  virtual void didRemove();
  virtual bool hasNextButton() const { return false; }
  virtual bool hasBackButton() const { return false; }
  virtual bool hasSpacingOnRight() const { return hasNextButton(); }
  virtual bool hasSpacingOnLeft() const { return hasBackButton(); }
  /// Pushes the next step that agrees to show; NO after the last.
  virtual bool goNext();
  virtual bool goBack();
  /// What the next step gets.
  virtual ECTypographyResultRef informationForNextFrontView() const { return nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void loadInterface();

  QPointer<TypographySuggestionsMainView> m_mainView;
  ECTypographyResultRef m_information;
  bool m_hadBeenVisibleInThePast = false;
  QPointer<TypographySuggestionsStepButton> m_nextButton;
  QPointer<TypographySuggestionsStepButton> m_backButton;
  QPointer<QWidget> m_contentView;
  bool m_tornDown = false;
};

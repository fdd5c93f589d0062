#pragma once
// The first two steps of the typography wizard: the name with its initials, and the tagline. Each edits the
// main view's input in place through letter input controls; Return in the last control of a step acts as
// the next button. The name step goes on only when the name or the initials hold a letter besides spaces.

#include "TypographySuggestionsInputComponentControl.h"
#include "TypographySuggestionsMainView.h"

class TypographySuggestionsNameContentView : public TypographySuggestionsBaseContentView,
                                             public TypographySuggestionsInputComponentControlDelegate {
  Q_OBJECT
 public:
  using TypographySuggestionsBaseContentView::TypographySuggestionsBaseContentView;
  QString nibName() const override { return QStringLiteral("TypographySuggestionsNameContentView"); }
  bool loadNib(QWidget* contentView) override;
  void nibDidLoad() override;
  void didBecomeVisible() override;
  bool hasNextButton() const override { return true; }
  // Both margins, although there is no back button.
  bool hasSpacingOnRight() const override { return true; }
  bool hasSpacingOnLeft() const override { return true; }
  bool goNext() override;
  void teardown() override;
  void typographySuggestionsInputComponentControlWantedToSelectNextFirstResponderButNonePresent(
      TypographySuggestionsInputComponentControl*) override {
    goNext();
  }

  TypographySuggestionsInputComponentControl* nameComponentControl() const { return m_name; }
  TypographySuggestionsInputComponentControl* initialsComponentControl() const { return m_initials; }

 private:
  QPointer<TypographySuggestionsInputComponentControl> m_name;
  QPointer<TypographySuggestionsInputComponentControl> m_initials;
};

class TypographySuggestionsTaglineContentView : public TypographySuggestionsBaseContentView,
                                                public TypographySuggestionsInputComponentControlDelegate {
  Q_OBJECT
 public:
  using TypographySuggestionsBaseContentView::TypographySuggestionsBaseContentView;
  QString nibName() const override { return QStringLiteral("TypographySuggestionsTaglineContentView"); }
  bool loadNib(QWidget* contentView) override;
  void nibDidLoad() override;
  void willBecomeVisible() override;
  bool hasNextButton() const override { return true; }
  bool hasBackButton() const override { return true; }
  void teardown() override;
  void typographySuggestionsInputComponentControlWantedToSelectNextFirstResponderButNonePresent(
      TypographySuggestionsInputComponentControl*) override {
    goNext();
  }

  TypographySuggestionsInputComponentControl* taglineComponentControl() const { return m_tagline; }

 private:
  QPointer<TypographySuggestionsInputComponentControl> m_tagline;
};

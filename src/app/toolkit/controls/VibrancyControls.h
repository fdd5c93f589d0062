#pragma once
// Controls that take part in vibrancy only when asked to. Qt has no see-through materials, so the switch
// keeps its meaning for the owner (and for allowsVibrancy) but changes no drawing.

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>

/// The shared switch. `combinesWithPlatform`: the answer also needs the platform's (always yes here).
template <bool combinesWithPlatform> class VibrancyAware {
 public:
  bool shouldConsiderVibrancy() const { return m_shouldConsiderVibrancy; }
  void setShouldConsiderVibrancy(bool on) { m_shouldConsiderVibrancy = on; }
  bool allowsVibrancy() const { return m_shouldConsiderVibrancy && (!combinesWithPlatform || platformAllowsVibrancy()); }

 protected:
  static bool platformAllowsVibrancy() { return true; }

 private:
  bool m_shouldConsiderVibrancy = false;
};

class VibrancyTextField : public QLineEdit, public VibrancyAware<true> {
  Q_OBJECT
 public:
  explicit VibrancyTextField(QWidget* parent = nullptr) : QLineEdit(parent) {}
};

class VibrancyTabView : public QTabWidget, public VibrancyAware<true> {
  Q_OBJECT
 public:
  explicit VibrancyTabView(QWidget* parent = nullptr) : QTabWidget(parent) {}
};

class VibrancyImageView : public QLabel, public VibrancyAware<true> {
  Q_OBJECT
 public:
  explicit VibrancyImageView(QWidget* parent = nullptr) : QLabel(parent) { setAlignment(Qt::AlignCenter); }
};

class VibrancyTableView : public QTableView, public VibrancyAware<true> {
  Q_OBJECT
 public:
  explicit VibrancyTableView(QWidget* parent = nullptr) : QTableView(parent) {}
};

class VibrancySlider : public QSlider, public VibrancyAware<true> {
  Q_OBJECT
 public:
  explicit VibrancySlider(QWidget* parent = nullptr) : QSlider(Qt::Horizontal, parent) {}
};

class VibrancySearchField : public QLineEdit, public VibrancyAware<true> {
  Q_OBJECT
 public:
  explicit VibrancySearchField(QWidget* parent = nullptr) : QLineEdit(parent) { setClearButtonEnabled(true); }
};

class VibrancyPopUpButton : public QComboBox, public VibrancyAware<true> {
  Q_OBJECT
 public:
  explicit VibrancyPopUpButton(QWidget* parent = nullptr) : QComboBox(parent) {}
};

class VibrancyTextView : public QPlainTextEdit, public VibrancyAware<false> {
  Q_OBJECT
 public:
  explicit VibrancyTextView(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}
};

/// A push button or, with setButtonType(ButtonType::Switch), a checkbox; text is always drawn antialiased.
class VibrancyButton : public QPushButton, public VibrancyAware<false> {
  Q_OBJECT
 public:
  enum class ButtonType { MomentaryPush, Switch };
  explicit VibrancyButton(QWidget* parent = nullptr) : QPushButton(parent) {}
  void setButtonType(ButtonType type);
  ButtonType buttonType() const { return m_type; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ButtonType m_type = ButtonType::MomentaryPush;
};

/// A scroll area whose scroll bars follow the general tint (dark knobs in the dark look), from the tint's
/// notice; its set-up runs once however often it is asked for.
class VibrancyScrollView : public QScrollArea, public VibrancyAware<true> {
  Q_OBJECT
 public:
  explicit VibrancyScrollView(QWidget* parent = nullptr);
  /// Set-up that runs once however the view was made.
  void initializeIfNecessary();
  void appearanceChanged();
  /// How often the bars took the tint's colours (the set-up, a tint change, a new window).
  int appearanceChangeCount() const { return m_appearanceChanges; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  bool m_hasBeenInitialized = false;
  int m_appearanceChanges = 0;
};

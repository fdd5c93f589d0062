#pragma once
// The clip-art mode's panel: the library's symbols as a grid by category, with a category pop-up whose
// choice is remembered. A click gives the edited object the symbol's outline. Hosted outside a tool mode
// (the preset window), it hands each clicked outline to the callback in its container's user data.

#include "BaseEditObjectToolsModeContainerContentView.h"
#include "ImageBrowserView.h"

#include <QPainterPath>
#include <QPointer>
#include <QVariantMap>
#include <functional>

class QComboBox;
class QLineEdit;
class SeparatorView;

/// The user data's callback: receives the clicked symbol's outline.
using SelectClipartPathCallback = std::function<void(const QPainterPath&)>;
Q_DECLARE_METATYPE(SelectClipartPathCallback)

class SelectClipartObjectToolsModeContentView : public BaseEditObjectToolsModeContainerContentView, public ImageBrowserViewDelegateProtocol {
  Q_OBJECT
 public:
  /// User-data keys: under the first a SelectClipartPathCallback, under the second its receiver as a
  /// QPointer<QObject>; the callback runs only while the receiver lives.
  static const QString kSelectorToSetClipartPathKey;
  static const QString kObjectToSetClipartPathKey;
  /// Builds the user data for a host.
  static QVariantMap userDataForClipartPathCallback(QObject* receiver, SelectClipartPathCallback callback);

  explicit SelectClipartObjectToolsModeContentView(ContainerView* container);
  ~SelectClipartObjectToolsModeContentView() override;

  QSizeF minimumSize() const override { return QSizeF(300, 350); }
  bool needsOwnCustomSpaceForContentViews() const override { return true; }
  void createSubviews() override;
  void willAddAsFrontView() override;
  void didAddAsFrontView() override;
  void frameDidChange() override;
  void teardown() override;

  void rebuildClipartImageBrowserItems();
  void updateSelectionInClipartImageBrowserAndScrollToVisible(bool scroll);
  void categoryPopupChanged();

  QComboBox* clipartCategoryPopupButton() const { return m_popup; }
  /// Narrows the chosen categories to symbols whose name or keywords hold every word typed, and to every
  /// symbol of a category whose name does.
  QLineEdit* clipartSearchField() const { return m_searchField; }
  ImageBrowserView* clipartSelectionImageBrowserView() const { return m_browser; }
  QList<QVariantMap> allClipartCategoryDictionaries() const { return m_categories; }

  // Browser delegate.
  void imageBrowserViewDidClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) override;
  /// Renders a copy of the item's object at its start size: the listed objects are never touched here.
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item, double scale) override;

 private:
  void fillCategoryMenu();

  QList<QVariantMap> m_categories;
  QPointer<QComboBox> m_popup;
  QPointer<SeparatorView> m_separator;
  QPointer<SeparatorView> m_searchFieldSeparator;
  QPointer<QLineEdit> m_searchField;
  QPointer<ImageBrowserView> m_browser;
  QPointer<QWidget> m_scrollView;
  QPointer<QWidget> m_column;
  bool m_tornDown = false;
};

#pragma once
// The pattern mode's panel: the built-in patterns as a grid that sets the edited fill's pattern, and the
// mode's import action, which asks for an image file and makes it the pattern.

#include "BaseEditObjectToolsModeContainerContentView.h"
#include "ECPattern.h"
#include "ImageBrowserView.h"

#include <QPointer>

class ECPatternSingleObjectToolsModeAdaptor;

class EditPatternObjectToolsModeContentView : public BaseEditObjectToolsModeContainerContentView, public ImageBrowserViewDelegateProtocol {
  Q_OBJECT
 public:
  explicit EditPatternObjectToolsModeContentView(ContainerView* container);
  ~EditPatternObjectToolsModeContentView() override;

  void createSubviews() override;
  void willAddAsFrontView() override;
  void didAddAsFrontView() override;
  void frameDidChange() override;
  void objectsDidChange(const std::optional<QList<ECRef<ECBaseObject>>>& objects) override;
  void teardown() override;

  void reloadPatterns();
  void updateSelectionAndScrollToVisible(bool scroll);
  /// The import hook the mode calls: an open panel for images on this window; a file that gives no pattern
  /// shows an alert naming it and changes nothing.
  void setupImportPattern();
  /// What the open panel offers: every format QImageReader reads.
  static QStringList importNameFilters();

  ImageBrowserView* patternPresetsImageBrowser() const { return m_browser; }
  QList<ECRef<ECPattern>> allPatternPresets() const { return m_presets; }

  // Browser delegate.
  void imageBrowserViewDidClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) override;
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item, double scale) override;

 private:
  ECRef<ECPatternSingleObjectToolsModeAdaptor> m_adaptor;
  QList<ECRef<ECPattern>> m_presets;
  QPointer<ImageBrowserView> m_browser;
  QPointer<QWidget> m_scrollView;
  bool m_tornDown = false;
};

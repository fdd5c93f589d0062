#pragma once
// The text mode's panel: every installed font as an "Aa" preview in the text's own styles, grouped by
// family, filtered by a search line. A click gives the edited text (and every other selected text) the font
// at the edited text's size, as one undo step.

#include "BaseEditObjectToolsModeContainerContentView.h"
#include "ECFontCatalogue.h"
#include "ImageBrowserView.h"

#include <QHash>
#include <QPointer>

class ECFilterPreset;
class ECTextContainer;
class SeparatorView;
class VibrancySearchField;

/// Turns the catalogue and a search into the browser's items. Items are made once per face and family and
/// kept, so their thumbnails survive every later search; faces are ordered by family first.
class FontBrowserItemBuilder {
 public:
  /// Takes a new list of faces; items of font names and families seen before are kept.
  void setFaces(const QList<ECFontFace>& faces);
  /// Each family with a match: its header, then its matching faces.
  QList<ImageBrowserBaseItemRef> itemsForSearch(const QString& searchString);
  int numberOfFaces() const { return int(m_entries.size()); }

  /// The upper-cased non-empty words of a search.
  static QStringList searchWords(const QString& searchString);
  /// Every word occurs in the upper-cased display or family name.
  static bool matches(const QString& upperDisplayName, const QString& upperFamilyName, const QStringList& words);
  /// What a face's cell shows: the display name less a leading family name, the normal-font label when
  /// nothing is left; cleaned.
  static QString cellName(const ECFontFace& face);
  /// Where a face goes among its family's: 0 the regular face, 1 other upright faces, 2 slanted ones.
  static int regularRank(const ECFontFace& face);

 private:
  struct Entry {
    ECFontFace face;
    QString upperDisplayName;
    QString upperFamilyName;
    int family = 0;
  };
  struct Family {
    QString name;
    QString cleanedName;
  };
  ImageBrowserItemRef itemFor(const Entry& entry);
  ImageBrowserGroupItemRef headerFor(const Family& family);

  QList<Entry> m_entries;  // by family, then by cleaned font name
  QList<Family> m_families;
  QHash<QString, ImageBrowserItemRef> m_items;
  QHash<QString, ImageBrowserGroupItemRef> m_headers;
};

class EditTextContainerObjectToolsModeContentView : public BaseEditObjectToolsModeContainerContentView, public ImageBrowserViewDelegateProtocol {
  Q_OBJECT
 public:
  explicit EditTextContainerObjectToolsModeContentView(ContainerView* container);
  ~EditTextContainerObjectToolsModeContentView() override;

  QSizeF minimumSize() const override { return QSizeF(300, 350); }
  bool needsOwnCustomSpaceForContentViews() const override { return true; }
  void createSubviews() override;
  void willAddAsFrontView() override;
  void didAddAsFrontView() override;
  void frameDidChange() override;
  void principalBackgroundColorDidChange() override;
  void teardown() override;

  void rebuildFontImageBrowserItems();
  void updateSelectionInFontImageBrowserAndScrollToVisible(bool scroll);
  void searchFieldChanged();
  static bool shouldIncludeFont(const ECFontFace& font, const QString& searchString);
  /// Removes every "." and turns every "-" into a space.
  static QString cleanupFontNameOrFamilyName(const QString& name);

  ImageBrowserView* fontSelectionImageBrowserView() const { return m_browser; }
  VibrancySearchField* fontSelectionImageBrowserViewSearchField() const { return m_searchField; }
  ECRef<ECFilterPreset> filterPresetForPreview() const { return m_filterPresetForPreview; }

  // Browser delegate.
  void imageBrowserViewDidClickOnItem(ImageBrowserView* browser, const ImageBrowserItemRef& item, ImageBrowserItemView* view) override;
  /// "Aa" in the item's font on a free-standing text object, styled by the preview preset.
  QImage imageBrowserViewRequestsImageForItem(const ImageBrowserViewSnapshot& browser, const ImageBrowserItemRef& item, double scale) override;

 private:
  void catalogueDidChange();

  ECRef<ECTextContainer> m_textContainer;
  ECRef<ECFilterPreset> m_filterPresetForPreview;
  ECObservation m_fontObservation;
  FontBrowserItemBuilder m_builder;
  int m_builtGeneration = -1;
  bool m_showsItems = false;
  QPointer<ImageBrowserView> m_browser;
  QPointer<QWidget> m_scrollView;
  QPointer<QWidget> m_column;
  QPointer<SeparatorView> m_imageBrowserTopSeparator;
  QPointer<SeparatorView> m_searchFieldSeparator;
  QPointer<VibrancySearchField> m_searchField;
  QMetaObject::Connection m_catalogueConnection;
  bool m_tornDown = false;
};

#pragma once
// The entries of an image browser: image items shown as cells and group items shown as full-width headers.
//
// Items are held by shared pointer and compared by pointer identity everywhere in the browser (cells,
// selection, lookups); only the identifier and the "…Equals" lookups compare values. Owners make fresh items
// whenever their content changes: a cell and its thumbnail survive a new list only for the very same item.
//
// Threads: thumbnail requests run on worker threads and may read an item's fields. Owners set the fields
// before they list the item; the getters are safe against a later change on the main thread (the display
// name may still change). The thumbnail is read and set on the main thread only.

#include <QImage>
#include <QString>
#include <QVariant>
#include <memory>
#include <mutex>

class ImageBrowserBaseItem {
 public:
  ImageBrowserBaseItem() = default;
  virtual ~ImageBrowserBaseItem() = default;
  ImageBrowserBaseItem(const ImageBrowserBaseItem&) = delete;
  ImageBrowserBaseItem& operator=(const ImageBrowserBaseItem&) = delete;

  /// The owner's key of the item.
  QString identifier() const;
  void setIdentifier(const QString& identifier);
  /// What the item stands for (a preset, a font, a clip-art path, an engine object).
  QVariant representedObject() const;
  void setRepresentedObject(const QVariant& object);
  /// Free owner data.
  QVariant userInfo() const;
  void setUserInfo(const QVariant& info);

 protected:
  mutable std::mutex m_lock;

 private:
  QString m_identifier;
  QVariant m_representedObject;
  QVariant m_userInfo;
};

/// An image cell.
class ImageBrowserItem : public ImageBrowserBaseItem {
 public:
  /// The thumbnail; null means missing, which makes the browser request it. Main thread only.
  QImage imageRef() const { return m_image; }
  void setImageRef(const QImage& image);
  /// The name shown in the cell's badge; empty gives a cell without badge. The badge is made only when
  /// the name is set as the cell is made; a later name only leaves room for it.
  QString displayName() const;
  void setDisplayName(const QString& name);

 private:
  QImage m_image;
  QString m_displayName;
};

/// A header row.
class ImageBrowserGroupItem : public ImageBrowserBaseItem {
 public:
  QString groupTitle() const;
  void setGroupTitle(const QString& title);
  /// The header gradient under the title (default on).
  bool drawsBackground() const { return m_drawsBackground; }
  void setDrawsBackground(bool on) { m_drawsBackground = on; }
  /// 21-pt title in a 26-pt header instead of 13 pt in 19 pt.
  bool useLargeFont() const { return m_useLargeFont; }
  void setUseLargeFont(bool on) { m_useLargeFont = on; }
  bool useBoldFont() const { return m_useBoldFont; }
  void setUseBoldFont(bool on) { m_useBoldFont = on; }
  /// OVTextDrawingHelper's alignment numbers (0 left, 1 right, 2 centred).
  int textAlignment() const { return m_textAlignment; }
  void setTextAlignment(int alignment) { m_textAlignment = alignment; }
  /// The header's height: 26 with the large font, else 19.
  int headerHeight() const { return m_useLargeFont ? 26 : 19; }

 private:
  QString m_groupTitle;
  bool m_drawsBackground = true;
  bool m_useLargeFont = false;
  bool m_useBoldFont = false;
  int m_textAlignment = 0;
};

using ImageBrowserBaseItemRef = std::shared_ptr<ImageBrowserBaseItem>;
using ImageBrowserItemRef = std::shared_ptr<ImageBrowserItem>;
using ImageBrowserGroupItemRef = std::shared_ptr<ImageBrowserGroupItem>;

#pragma once
// An aspect-fit image that cross-fades on change, with a dashed rounded outline while it has no image.

#include <QImage>
#include <QWidget>

class QVariantAnimation;

class FadingImageView : public QWidget {
  Q_OBJECT
 public:
  explicit FadingImageView(QWidget* parent = nullptr);
  void setImage(const QImage& image);
  QImage image() const { return m_image; }
  void setDisplayPlaceholderIfNoImageIsPresent(bool on);
  bool displayPlaceholderIfNoImageIsPresent() const { return m_displayPlaceholder; }
  /// True while the dashed outline is shown (whenever there is no image).
  bool isShowingPlaceholder() const { return m_image.isNull(); }
  /// The contents drawn now: the image, or the outline rendered at the view's size.
  QImage currentContents() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updatePlaceholder();
  QImage placeholderImage() const;
  QImage m_image;
  QImage m_previousContents;
  QImage m_placeholder;
  bool m_displayPlaceholder = false;
  double m_fade = 1.0;
  QVariantAnimation* m_fadeAnimation = nullptr;
};

// How a layers row draws: background (selection, drag look, separator, label stripe, tree lines), then
// content (style badges, title, subtitle), then the painted icon, buttons and combine-mode image.

#include "ECAppearanceHelper.h"
#include "ECBaseFilter.h"
#include "ECBaseObject.h"
#include "ECGroupObject.h"
#include "ECLabel.h"
#include "LayersContentView.h"
#include "LayersContentViewRowView.h"
#include "OVGeometryHelper.h"
#include "OVTextDrawingHelper.h"
#include "ToolkitAppearance.h"
#include "WidgetImages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <map>
#include <set>

namespace {
// Painted images by name, size and pixel ratio, tinted for the general tint they were made under.
QImage rowImage(const QString& name, const QSize& size, qreal ratio, bool tinted) {
  // Lives for the whole process and has no lock, so draw rows from one thread only. The tint's
  // colour is part of the key: after an appearance change the old images no longer match and new
  // ones are made. Null images are stored too, so a name without an image isn't looked up at each
  // paint.
  static QHash<QString, QImage> cache;
  const QColor tint = ECAppearanceHelper::sharedAppearanceHelper()->opaqueLabelColor();
  const QString key = QStringLiteral("%1/%2x%3@%4/%5/%6").arg(name).arg(size.width()).arg(size.height()).arg(ratio).arg(tinted).arg(tint.rgba());
  auto it = cache.constFind(key);
  if (it != cache.constEnd()) return *it;
  // Emptied whole rather than trimmed, which also drops images made under earlier tints. The test
  // comes before the insert, so the cache can hold 257 entries.
  if (cache.size() > 256) cache.clear();
  QImage image = WidgetImages::imageNamed(name, size, ratio);
  if (tinted && !image.isNull()) {
    image = ECAppearanceHelper::sharedAppearanceHelper()->tintPlatformImageAccordingToGeneralTint(image);
    // drawImageFitted divides by this ratio to get the size in points, so the tinted image must
    // carry it.
    image.setDevicePixelRatio(ratio);
  }
  cache.insert(key, image);
  return image;
}

QFont rowFont(int pixels) {
  QFont font = ToolkitAppearance::systemFont(pixels);
  font.setPixelSize(pixels);
  return font;
}

// Works in points: 32 x 32 pixels at ratio 2 count as 16 x 16. The opacity multiplies the
// painter's own, so a fade set by the caller still applies, and the old value is put back
// afterwards.
void drawImageFitted(QPainter& p, const QImage& image, const QRectF& bounds, double opacity = 1.0) {
  if (image.isNull() || opacity <= 0) return;
  const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
  const QRectF r = OVGeometryHelper::fittedRectInBounds(bounds, size);
  const double saved = p.opacity();
  p.setOpacity(saved * opacity);
  p.drawImage(r, image);
  p.setOpacity(saved);
}
}  // namespace

QString LayersContentViewBaseRowView::displayableLine(const QString& text) {
  // Anything beyond what a row could show is cut before layout: a name may be megabytes long.
  constexpr int kMaximum = 400;
  QString line = text.left(kMaximum);
  // Line breaks, tabs and other control characters turn into spaces, which keeps the text on one
  // line without changing its length.
  for (QChar& c : line) {
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = QLatin1Char(' ');
  }
  // The cut counts UTF-16 units and may split a pair. With an emoji at units 399 and 400 (from 0),
  // the first 400 units end in its high half, which is dropped here; the ellipsis then makes 400
  // again.
  if (line.size() > 0 && line.at(line.size() - 1).isHighSurrogate()) line.chop(1);
  if (text.size() > kMaximum) line.append(QChar(0x2026));
  return line;
}

// The background goes first because it fills the row. Only the content gets the narrowed
// rectangle; icon and buttons are painted at their own stored frames.
void LayersContentViewBaseRowView::draw(QPainter& painter) {
  const QRect b = bounds();
  painter.setRenderHint(QPainter::TextAntialiasing);
  drawBackgroundInBounds(painter, b);
  QRect r = frameForContent(b);
  const int inset = rowLevelInset(m_rowLevel);
  r.adjust(inset, 0, -rightSideButtonsWidth(), 0);
  drawContentInBounds(painter, r);
  drawButtonsAndIcon(painter);
}

void LayersContentViewBaseRowView::drawBackgroundInBounds(QPainter& p, const QRect& b) {
  ECAppearanceHelper* appearance = ECAppearanceHelper::sharedAppearanceHelper();
  const int h = b.height();
  // Left end of the separator, following the row's depth: 18 at the base inset, 38 for a row inset
  // 20 points further.
  int c = rowLevelInset(m_rowLevel) - baseRowLevelInset() + 18;
  // Selection wins over dragging: a selected row being dragged keeps its gradient and indented
  // separator, and gets no bottom line.
  if (m_selected) {
    appearance->drawSelectionGradientInRect(p, b, 1.0);
  } else if (m_dragging) {
    p.fillRect(b, appearance->opaqueBackgroundColor());
    p.setPen(QPen(QColor(0, 0, 0, int(0.1 * 255)), 1));
    // The half point centres the one-point pen inside the row: with a height of 54 the line covers
    // 53 to 54.
    p.drawLine(QPointF(b.x(), b.y() + h - 0.5), QPointF(b.x() + b.width(), b.y() + h - 0.5));
    c = 0;
  } else if (m_panel) {
    const QColor background = m_panel->principalBackgroundColor();
    if (background.isValid()) p.fillRect(b, background);
  }
  // Each row draws the separator on its own top edge, so the first row has none.
  if (m_rowIndex > 0) {
    p.setPen(QPen(appearance->listViewsSeparatorColor(), 1));
    p.drawLine(QPointF(b.x() + c, b.y() + 0.5), QPointF(b.x() + b.width(), b.y() + 0.5));
  }
  if (m_object) {
    const ECRef<ECLabel> label = m_object->assignedLabel();
    const bool vis = m_object->visible();
    // An object's own label gives a stripe whether or not it is visible. Without one, only a
    // hidden object with no label on any group above gets a stripe, in half-strength grey; a
    // hidden member of a labelled group gets none.
    const bool stripe = label || (!m_object->assignedLabelOrNearestLabelFromSuperObject() && !vis);
    if (stripe) {
      const QRect s(b.x() + b.width() - 4, b.y(), 4, h);
      QColor color = label ? label->platformColor() : appearance->opaqueSecondaryLabelColor();
      if (!label) color.setAlphaF(color.alphaF() * 0.5);
      if (vis) {
        p.fillRect(s, color);
      } else {
        // Hatched: the fill shows only where the mask image is opaque.
        const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        // Asked for at a fixed ratio of 6, whatever the screen's; the divisions by 6 below turn
        // its pixels back into points, 24 x 324 into 4 x 54.
        const QImage mask = rowImage(QStringLiteral("StripeMaskPattern"), QSize(4, 54), 6, false);
        if (!mask.isNull()) {
          const QSize maskSize(mask.width() / 6, mask.height() / 6);
          // The hatching is composed in an image of its own because DestinationIn erases what is
          // already there; used directly on the row it would cut into the background.
          QImage fill((QSizeF(s.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
          fill.setDevicePixelRatio(ratio);
          fill.fill(Qt::transparent);
          {
            // The inner scope ends this painter before the image is drawn into the row.
            QPainter fp(&fill);
            fp.fillRect(QRect(QPoint(0, 0), s.size()), color);
            fp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            fp.drawImage(QRect(QPoint(0, 0), maskSize), mask);
            // Drawing the mask leaves the pixels below it untouched, so they would stay solid. In
            // a row 60 high this clears 54 to 60.
            if (maskSize.height() < s.height()) fp.fillRect(QRect(0, maskSize.height(), s.width(), s.height()), Qt::transparent);
          }
          p.drawImage(s.topLeft(), fill);
        }
      }
    }
  }
  drawTreeLines(p, b);
}

// Walks from the object up through its enclosing groups, drawing at most one piece in each level's
// column. After the first step f is the group at that level and g its child on the way down to
// this row. Pieces of neighbouring rows join into continuous lines, so shapes here depend on each
// other.
void LayersContentViewBaseRowView::drawTreeLines(QPainter& p, const QRect& b) {
  const qint64 level = m_rowLevel;
  if (level < 0 || m_dragging || !m_object) return;
  const QColor lineColor = ECAppearanceHelper::sharedAppearanceHelper()->lineArtworkColor();
  const int h = b.height();
  // The pop-up's image sits on the parent's column: lines stop under it.
  QPainterPath clip;
  const bool clipPopUp = !m_combineModeHidden;
  if (clipPopUp) {
    const QRect& pop = m_combineModeFrame;
    clip.addRect(b);
    QPainterPath hole;
    // A pop-up frame of 40 x 24 leaves a hole of 20 x 12, starting 13 points in and 7 down.
    hole.addRect(QRectF(pop.x() + 13, pop.y() + 7, pop.width() - 20, pop.height() - 12));
    clip = clip.subtracted(hole);
  }
  ECBaseObject* f = m_object.get();
  ECBaseObject* g = nullptr;
  for (qint64 step = level; step >= 0 && f; --step) {
    const bool first = step == level;
    if (!first) {
      g = f;
      f = g->enclosingGroupObject();
      if (!f) break;
    }
    // Middle of the icon at that level. Every shape is centred on x + 3, the bars from x + 2 to x
    // + 4 and the dot from x - 2 to x + 8, so they line up.
    const int x = rowLevelInsetForLevel(step, false) + iconViewSizeForRowLevel(step) / 2;
    auto* fg = dynamic_cast<ECGroupObject*>(f);
    enum { None, Dot, Stub, Line } shape = None;
    // Ends the group's line: it comes in from the top edge and stops in a dot at half height. Only
    // the direct parent can match, since the object itself must be its first member.
    if (!first && fg && !fg->subObjects().isEmpty() && fg->subObjects().first().get() == m_object.get()) {
      shape = Dot;
    } else if (first && fg && !fg->subObjects().isEmpty() && !isCollapsed()) {
      // An open group with members starts the line in the bottom sixth of its own row: 9 points of
      // 54.
      shape = Stub;
    } else if (!first && fg) {
      const bool gIsGroup = dynamic_cast<ECGroupObject*>(g) != nullptr;
      // Rows inside a group that is itself the first member get no line in this column, as it
      // ended with the dot on that group's row. If A holds B first and B holds D first, D's row
      // has a dot in B's column and nothing in A's.
      if (!gIsGroup || fg->subObjects().isEmpty() || fg->subObjects().first().get() != g) shape = Line;
    }
    if (shape == None) continue;
    QPainterPath path;
    // Bar and dot overlap; the default odd-even rule would leave a hole there.
    path.setFillRule(Qt::WindingFill);
    if (shape == Dot) {
      path.addRect(QRectF(x + 2, 0, 2, h / 2.0));
      path.addEllipse(QRectF(x - 2, h / 2.0 - 5, 10, 10));
    } else if (shape == Stub) {
      path.addRect(QRectF(x + 2, h * 5.0 / 6.0, 2, h / 6.0));
    } else {
      path.addRect(QRectF(x + 2, 0, 2, h));
    }
    p.save();
    // Intersecting keeps the caller's clip in force, and the restore below removes the hole before
    // the next level.
    if (clipPopUp) p.setClipPath(clip, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (shape == Stub) {
      const QRectF r = path.boundingRect();
      QLinearGradient gradient(r.bottomLeft(), r.topLeft());
      QColor transparent = lineColor;
      transparent.setAlphaF(0);
      QColor opaque = lineColor;
      opaque.setAlphaF(lineColor.alphaF() * 0.75);
      // Fades in towards the bottom, where the first member's row begins.
      gradient.setColorAt(0, opaque);
      gradient.setColorAt(1, transparent);
      p.setBrush(gradient);
    } else {
      QColor c = lineColor;
      c.setAlphaF(lineColor.alphaF() * 0.75);
      p.setBrush(c);
    }
    p.drawPath(path);
    p.restore();
  }
}

// Repeats the insets that draw applies to the content, so change both together. For content from 0
// to 54 the top is 18, or 12 when there is a subtitle.
QRect LayersContentViewBaseRowView::rectForTitle() const {
  QRect c = frameForContent(bounds());
  const int inset = rowLevelInset(m_rowLevel);
  c.adjust(inset, 0, -rightSideButtonsWidth(), 0);
  const int m = c.y() + c.height() / 2;
  const int s = iconViewSizeForRowLevel(m_rowLevel);
  const int y = subtitle().isEmpty() ? m - 9 : m - 15;
  return QRect(c.x() + s + 6, y, c.width() - (s + 6), 16);
}

void LayersContentViewBaseRowView::drawContentInBounds(QPainter& p, const QRect& r) {
  ECAppearanceHelper* appearance = ECAppearanceHelper::sharedAppearanceHelper();
  const int s = iconViewSizeForRowLevel(m_rowLevel);
  const int m = r.y() + r.height() / 2;
  QRect t(r.x() + s + 6, m - 9, r.width() - (s + 6), 17);
  QRect u;
  const QString sub = subtitle();
  if (!sub.isEmpty()) {
    // Makes room for the second line: around a middle of 27 the title takes 13 to 30 and the
    // subtitle 29 to 41.
    t.moveTop(m - 14);
    u = QRect(t.x(), m + 2, t.width(), 12);
  }
  if (m_object) {
    // The set gives one badge per category, in ascending order, however many filters share it: 3,
    // 1, 3 draws 1, then 3.
    std::set<int> categories;
    for (const ECRef<ECBaseFilter>& filter : m_object->typedFilters()) {
      if (filter) categories.insert(ECBaseFilter::principalCategory(filter->classInfo()));
    }
    for (int category : categories) {
      const QImage icon = ECBaseFilter::principalCategoryIconForPrincipalCategory(category, true);
      if (icon.isNull()) continue;
      const QSizeF size = QSizeF(icon.size()) / icon.devicePixelRatio();
      const QRectF fitted = OVGeometryHelper::fittedRectInBounds(QRectF(t.x(), t.y(), 14, t.height()), size);
      p.drawImage(fitted.toAlignedRect(), icon);
      // Each badge moves the title 16 points right, 14 for the icon and 2 of gap. The subtitle's
      // rectangle was taken before, so it stays at the left.
      t.adjust(16, 0, 0, 0);
    }
  }
  // Badges are already drawn at this point; only the texts are left out while a name field exists
  // or when the badges leave 16 points or less.
  if (m_nameField || t.width() <= 16) return;
  const QColor titleColor = m_selected ? appearance->labelColorOnSelection() : appearance->vibrantLabelColor();
  const QColor subtitleColor = m_selected ? appearance->secondaryLabelColorOnSelection() : appearance->vibrantSecondaryLabelColor();
  static const QFont titleFont = rowFont(13);
  static const QFont subtitleFont = rowFont(9);
  OVTextDrawingHelper::drawString(p, displayableLine(title()), t, titleFont, titleColor, 0, OVTextDrawingHelper::LineBreakByTruncatingTail);
  if (!sub.isEmpty())
    OVTextDrawingHelper::drawString(p, displayableLine(sub), u, subtitleFont, subtitleColor, 0, OVTextDrawingHelper::LineBreakByTruncatingTail);
}

void LayersContentViewBaseRowView::drawButtonsAndIcon(QPainter& p) {
  ECAppearanceHelper* appearance = ECAppearanceHelper::sharedAppearanceHelper();
  const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  if (!m_preview.isNull()) {
    drawImageFitted(p, m_preview, m_iconFrame);
  } else if (!m_iconFrame.isEmpty()) {
    // No preview yet (or nothing to show): a dashed outline where it will be.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by a half value puts the one-point pen on whole points, for a sharp outline.
    QPen pen(appearance->lineArtworkColor(), 1, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(m_iconFrame).adjusted(2.5, 2.5, -2.5, -2.5), 4, 4);
    p.restore();
  }
  drawImageFitted(p, rowImage(m_showsLocked ? QStringLiteral("LockedIcon") : QStringLiteral("UnlockedIcon"), QSize(16, 16), ratio, true),
                  m_lockedButtonFrame, m_lockedAlpha);
  drawImageFitted(p, rowImage(m_showsEnabled ? QStringLiteral("OpenEyeIcon") : QStringLiteral("ClosedEyeIcon"), QSize(16, 16), ratio, true),
                  m_enabledButtonFrame, m_enabledAlpha);
  if (!m_combineModeHidden) {
    // The mode's number is the index into the items, so their order must follow the enum's values
    // and each mode needs an entry.
    const char* image = layersCombineModeItems().at(int(m_combineMode)).imageName;
    // The pop-up shows its item's image scaled down into the frame, without an arrow.
    const QRect f = m_combineModeFrame;
    drawImageFitted(p, rowImage(QString::fromLatin1(image), QSize(16, 16), ratio, true),
                    QRect(f.x() + 9, f.y() + (f.height() - 16) / 2, 16, 16));
  }
}

// The arrow comes after the base row, whose background would otherwise cover it.
void LayersContentViewGroupRowView::draw(QPainter& painter) {
  LayersContentViewBaseRowView::draw(painter);
  const QRect a = rectForCollapseArrow();
  ECAppearanceHelper* appearance = ECAppearanceHelper::sharedAppearanceHelper();
  QColor color = isSelected() ? appearance->labelColorOnSelection() : appearance->opaqueLabelColor();
  color.setAlphaF(color.alphaF() * (isSelected() ? 0.75 : 0.35));
  QPainterPath path;
  path.moveTo(a.x(), a.y());
  // Points right when collapsed and down when open: in a 10 x 10 box the tip is at (10, 5) or (5,
  // 10).
  if (isCollapsed()) {
    path.lineTo(a.x(), a.y() + a.height());
    path.lineTo(a.x() + a.width(), a.y() + a.height() / 2.0);
  } else {
    path.lineTo(a.x() + a.width(), a.y());
    path.lineTo(a.x() + a.width() / 2.0, a.y() + a.height());
  }
  path.closeSubpath();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, color);
  painter.restore();
}

// AboveRow and BelowRow look the same; only the frame's position tells them apart.
void LayersContentViewDragTargetMarkerView::draw(QPainter& p, const QRect& b) const {
  const QColor selection = ECAppearanceHelper::sharedAppearanceHelper()->selectionStartColor();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (m_mode == LayersDropTargetMode::IntoGroup) {
    QColor c = selection;
    c.setAlphaF(0.5);
    p.fillRect(b, c);
  } else {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Line and dot share the vertical middle and meet at x + 10: in bounds 10 high the line covers
    // 4 to 6 and the dot 2 to 8.
    path.addRect(QRectF(b.x() + 10, b.y() + b.height() / 2.0 - 1, b.width(), 2));
    path.addEllipse(QRectF(b.x() + 4, b.y() + b.height() / 2.0 - 3, 6, 6));
    // The shadow: black, blurred a little, one point down (y down).
    for (int i = 3; i >= 1; --i) {
      p.fillPath(path.translated(0, 1), QColor(0, 0, 0, 25 * i));
    }
    p.fillPath(path, selection);
  }
  p.restore();
}

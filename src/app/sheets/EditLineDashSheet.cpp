/*
 * Edits the dash pattern of a set of objects: a pop-up chooses how many lengths there are, and one
 * field per length takes its value. Both inputs change m_descriptor, the sheet's working copy, and
 * end in updateForChangedLineDashDescriptor, which refreshes the preview, adds or drops fields and
 * writes the pattern to the objects. A null m_descriptor stands for a solid line throughout.
 * Loading the sheet fills the controls without writing, so the objects stay as they were until the
 * first change.
 */
#include "EditLineDashSheet.h"

#include "Localized.h"
#include "EditingSheetSupport.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <cmath>

namespace {
// The same key filters the objects, reads the starting pattern and writes the result, so an object
// without it is never written to.
const QString dashKey = QStringLiteral("lineDashDescriptor");

// The checkerboard under the preview (nearly hidden by the white veil, as behind every preview).
const QBrush& checkerboardBrush() {
  // Built on the first call and reused. Two grey 8 by 8 squares on the diagonal of a 16 by 16 tile
  // repeat as a checkerboard.
  static const QBrush brush = [] {
    QImage tile(16, 16, QImage::Format_RGB32);
    tile.fill(QColor(255, 255, 255));
    QPainter p(&tile);
    p.fillRect(0, 0, 8, 8, QColor(204, 204, 204));
    p.fillRect(8, 8, 8, 8, QColor(204, 204, 204));
    return QBrush(tile);
  }();
  return brush;
}
}  // namespace

// --- Preview --------------------------------------------------------------------------------------------------

EditLineDashSheetPreviewView::EditLineDashSheetPreviewView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("previewView"));
}

void EditLineDashSheetPreviewView::setLineDashDescriptor(const ECRef<ECLineDashDescriptor>& descriptor) {
  // Keeps a copy, so later edits of the sheet's descriptor show up only when it is set again; null
  // draws a solid line.
  m_descriptor = descriptor ? descriptor->copyAs<ECLineDashDescriptor>() : nullptr;
  update();
}

void EditLineDashSheetPreviewView::draw(QPainter& painter, const QRectF& bounds) const {
  painter.save();
  painter.fillRect(bounds, QColor(128, 128, 128));
  const QRectF inner = bounds.adjusted(1, 1, -1, -1);
  painter.fillRect(inner, checkerboardBrush());
  // At an alpha of 230 out of 255 the grey 204 squares come out at about 250, barely darker than
  // the white ones.
  painter.fillRect(inner, QColor(255, 255, 255, 230));
  // The width has to be set before applyToPen, because dash patterns count in pen widths: with
  // this pen, 20 points are 2 units. Flat caps keep the dashes at their true length, where square
  // caps would add 5 points at either end.
  QPen pen(Qt::black, 10);
  pen.setCapStyle(Qt::FlatCap);
  // Lengths are points: the descriptor turns them into pen widths, as Qt's dash patterns count them.
  if (m_descriptor) m_descriptor->applyToPen(pen);
  painter.setPen(pen);
  painter.setRenderHint(QPainter::Antialiasing);
  const double y = bounds.top() + bounds.height() / 2;
  painter.drawLine(QPointF(bounds.left(), y), QPointF(bounds.right(), y));
  painter.restore();
}

void EditLineDashSheetPreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  draw(painter, rect());
}

// Draws the same picture without a widget on screen. The size is in points: 200 by 60 at a ratio
// of 2 gives 400 by 120 pixels, while draw still works in 200 by 60 because the ratio is set
// before the painter opens.
QImage EditLineDashSheetPreviewView::renderedImage(const QSize& size, qreal devicePixelRatio) const {
  QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return image;
}

namespace {
// The sheet's measures, in points: margins, the count row, the preview and the button strip; a length
// field and its caption.
constexpr int kSideMargin = 20;
constexpr int kTopMargin = 16;
constexpr int kRowHeight = 26;
constexpr int kRowSpacing = 14;
constexpr int kPreviewHeight = 60;
// The row's margins of 6 above and 12 below leave 28 for the buttons.
constexpr int kButtonsHeight = 46;
constexpr int kFieldHeight = 24;
// Together with the field this takes 52 of the view's height; the stretch between them absorbs the
// rest.
constexpr int kCaptionHeight = 28;
}  // namespace

// --- Value view -----------------------------------------------------------------------------------------------

EditLineDashSheetDashValueView::EditLineDashSheetDashValueView(const QRect& frame, int index, bool isGap, EditLineDashSheet* sheet,
                                                               QWidget* parent)
    : QWidget(parent), m_sheet(sheet), m_index(index), m_isGap(isGap) {
  setGeometry(frame);
  setObjectName(QStringLiteral("dashValueView%1").arg(index));
  // Field on top, caption under it, at the bottom of the view.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_textField = new QLineEdit(this);
  m_textField->setFixedHeight(kFieldHeight);
  m_textField->setAlignment(Qt::AlignCenter);
  m_gapLabel = new QLabel(isGap ? Localized("_EditLineDashSheet_IsGap") : Localized("_EditLineDashSheet_IsLine"), this);
  m_gapLabel->setFixedHeight(kCaptionHeight);
  column->addWidget(m_textField);
  column->addStretch(1);
  column->addWidget(m_gapLabel);
  // Places field and caption at once instead of waiting for the view to be shown.
  column->activate();
  m_gapLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_gapLabel->setTextInteractionFlags(Qt::NoTextInteraction);
  QPalette palette = m_gapLabel->palette();
  palette.setColor(QPalette::WindowText, QColor(128, 128, 128));
  m_gapLabel->setPalette(palette);
  // textEdited fires for the user's typing and not for setText, so setValue can fill the field
  // without reporting a change back to the sheet.
  connect(m_textField, &QLineEdit::textEdited, this, &EditLineDashSheetDashValueView::textDidChange);
}

// Shows up to six significant digits in the user's locale, so 2.5 appears as 2,5 where the comma
// is the decimal sign.
void EditLineDashSheetDashValueView::setValue(double value) { m_textField->setText(QLocale().toString(value, 'g', 6)); }

double EditLineDashSheetDashValueView::lengthFromText(const QString& text) {
  const QString trimmed = text.trimmed();
  bool ok = false;
  double v = QLocale().toDouble(trimmed, &ok);
  if (!ok) v = QLocale::c().toDouble(trimmed, &ok);
  if (!ok || !std::isfinite(v) || v < 1) return 1;
  return v;
}

double EditLineDashSheetDashValueView::value() const { return lengthFromText(m_textField->text()); }

// Runs on every edit of the text. The field keeps what was typed, even where the length passed on
// was raised to 1.
void EditLineDashSheetDashValueView::textDidChange() {
  if (m_sheet) m_sheet->dashValueViewDidChangeValueTo(this, value());
}

// --- Sheet ----------------------------------------------------------------------------------------------------

EditLineDashSheet::EditLineDashSheet(const QList<ECObjectRef>& objects, QObject* parent) : BaseSheet(parent) {
  for (const ECObjectRef& o : objects) {
    // Null objects and those without a dash pattern are left out here, so the later loops need no
    // checks.
    if (o && o->hasKey(dashKey)) m_objects.append(o);
  }
  if (!m_objects.isEmpty()) {
    // The first object alone supplies the starting pattern, even if the others differ. It is
    // copied, so editing does not alter the object's own descriptor, and a solid one is left as
    // null.
    if (auto d = ecObjectFromVariant<ECLineDashDescriptor>(m_objects.first()->valueForKey(dashKey)); d && !d->isSolid())
      m_descriptor = d->copyAs<ECLineDashDescriptor>();
  }
}

EditLineDashSheet::~EditLineDashSheet() = default;

QString EditLineDashSheet::title() const { return Localized("_EditLineDashSheet_Title"); }

bool EditLineDashSheet::loadNib(QWidget* contentView) {
  const QSize size = initialSize().toSize();
  contentView->setFixedSize(size);
  // The count row, the preview and the buttons stack in a column; a longer count title pushes the pop-up
  // to the right instead of running under it. The length fields sit freely under the preview.
  auto* column = new QVBoxLayout(contentView);
  column->setContentsMargins(kSideMargin, kTopMargin, kSideMargin, 0);
  column->setSpacing(kRowSpacing);
  auto* countRow = new QHBoxLayout();
  countRow->setSpacing(8);
  auto* countLabel = new QLabel(Localized("_EditLineDashSheet_Count"), contentView);
  countLabel->setObjectName(QStringLiteral("lineDashCountLabel"));
  countLabel->setMinimumWidth(130);
  countLabel->setFixedHeight(kRowHeight);
  countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  m_countPopUp = new QComboBox(contentView);
  m_countPopUp->setObjectName(QStringLiteral("lineDashCountPopUpButton"));
  m_countPopUp->setFixedSize(180, kRowHeight);
  countRow->addWidget(countLabel);
  countRow->addWidget(m_countPopUp);
  countRow->addStretch(1);
  column->addLayout(countRow);
  m_countPopUp->addItem(Localized("_EditLineDashSheet_Solid"), 0);
  // The count is stored as item data, which findData and currentData use, so the code does not
  // depend on the items' wording.
  for (int n = 1; n <= ECLineDashDescriptor::maxCount; ++n) m_countPopUp->addItem(LocalizedFormat("_EditLineDashSheet_LengthsCount", n), n);
  // activated reports the user's choice and not setCurrentIndex, so the pop-up can be set from
  // code without starting another update.
  connect(m_countPopUp, &QComboBox::activated, this, &EditLineDashSheet::lineDashCountPopUpButtonChanged);
  m_preview = new EditLineDashSheetPreviewView(contentView);
  m_preview->setFixedHeight(kPreviewHeight);
  column->addWidget(m_preview);
  column->addStretch(1);

  auto* buttonsHolder = new QWidget(contentView);
  buttonsHolder->setFixedHeight(kButtonsHeight);
  column->addWidget(buttonsHolder);
  auto* row = new QHBoxLayout(buttonsHolder);
  row->setContentsMargins(0, 6, 0, 12);
  addSheetButtons(contentView, row, {{QStringLiteral("OKButton"), Localized("_Common_OK"), [this] { save(this); }, true}});
  column->activate();  // the length fields are placed from the preview's frame before the sheet shows
  return true;
}

void EditLineDashSheet::nibDidLoad() {
  BaseSheet::nibDidLoad();
  const int count = m_descriptor ? m_descriptor->dashLengthsCount() : 0;
  // findData gives -1 for a count the pop-up does not offer; the maximum then falls back to the
  // first item, solid.
  m_countPopUp->setCurrentIndex(std::max(0, m_countPopUp->findData(count)));
  updatePreviewView();
  updateDashValueViews();
}

void EditLineDashSheet::lineDashCountPopUpButtonChanged() { setDashLengthsCount(m_countPopUp->currentData().toInt()); }

// Also usable from code: the count is forced into 0 to maxCount and the pop-up follows if it shows
// something else.
void EditLineDashSheet::setDashLengthsCount(int count) {
  count = std::clamp(count, 0, int(ECLineDashDescriptor::maxCount));
  if (m_countPopUp && m_countPopUp->currentData().toInt() != count) m_countPopUp->setCurrentIndex(m_countPopUp->findData(count));
  if (count == 0) {
    // The lengths are dropped with the descriptor, so going from four lengths to solid and back to
    // four starts from a new descriptor, not the earlier values.
    m_descriptor.reset();
  } else {
    if (!m_descriptor) m_descriptor = std::make_shared<ECLineDashDescriptor>();
    m_descriptor->setDashLengthsCount(count);
  }
  updateForChangedLineDashDescriptor();
}

void EditLineDashSheet::dashValueViewDidChangeValueTo(EditLineDashSheetDashValueView* view, double value) {
  if (!m_descriptor || !view) return;
  // The value has already passed through lengthFromText, so it is at least 1.
  m_descriptor->setDashLengthAtIndex(view->index(), value);
  updateForChangedLineDashDescriptor();
}

void EditLineDashSheet::updatePreviewView() {
  if (m_preview) m_preview->setLineDashDescriptor(m_descriptor);
}

// Matches the number of fields to the pattern, working at the end of the list. Fields that stay
// are not rewritten, so the one being typed in keeps its text and cursor. Going from 4 to 2
// deletes views 3 and 2; going back up adds view 2 as a line and view 3 as a gap, since odd
// positions are gaps.
void EditLineDashSheet::updateDashValueViews() {
  QWidget* content = contentView();
  if (!content) return;
  const int n = m_descriptor ? m_descriptor->dashLengthsCount() : 0;
  while (m_valueViews.size() > n) delete m_valueViews.takeLast();
  const QList<double> lengths = m_descriptor ? m_descriptor->dashLengths() : QList<double>();
  while (m_valueViews.size() < n) {
    const int k = int(m_valueViews.size());
    auto* view = new EditLineDashSheetDashValueView(QRect(0, 0, EditLineDashSheetDashValueView::viewWidth, EditLineDashSheetDashValueView::viewHeight),
                                                    k, k % 2 == 1, this, content);
    view->setValue(lengths.value(k, 1));
    // A child added to a parent that is already visible stays hidden until it is shown.
    view->show();
    m_valueViews.append(view);
  }
  layoutDashValueViews();
}

// Depends on the preview having its final geometry. The 1 is added because QRect::bottom() is the
// last row inside the rectangle. If 400 points remain between the margins, four views get slots of
// 100, and a view 70 wide starts 15 into its slot.
void EditLineDashSheet::layoutDashValueViews() {
  QWidget* content = contentView();
  if (!content || !m_preview) return;
  const int m = int(m_valueViews.size());
  const float w = float(content->width());
  // Equal slots across the width less the side margins, each view centred in its slot, under the preview.
  const float y = std::round(float(m_preview->geometry().bottom() + 1 + gapBelowPreview));
  // Chains the tab order from the pop-up through the fields to OK. It is set again at each layout
  // because fields come and go; with none, the pop-up leads straight to OK.
  QWidget* previous = m_countPopUp;
  for (int k = 0; k < m; ++k) {
    EditLineDashSheetDashValueView* view = m_valueViews[k];
    const float slot = (w - 2 * sideMargin) / float(m);
    // 70 points wide unless the slots are narrower: then neighbouring fields would overlap, so keep them apart.
    const int width = slot >= float(EditLineDashSheetDashValueView::viewWidth)
                          ? EditLineDashSheetDashValueView::viewWidth
                          : int(slot) - minimumFieldGap;
    view->resize(width, EditLineDashSheetDashValueView::viewHeight);
    const float x = std::round(sideMargin + float(k) * slot + (slot - float(view->width())) / 2);
    view->move(int(x), int(y));
    QWidget::setTabOrder(previous, view->textField());
    previous = view->textField();
  }
  if (QWidget* ok = content->findChild<QWidget*>(QStringLiteral("OKButton"))) QWidget::setTabOrder(previous, ok);
}

// Common end of both kinds of change, run on every edit of a field as well as on a new count, so
// the objects follow the typing.
void EditLineDashSheet::updateForChangedLineDashDescriptor() {
  updatePreviewView();
  updateDashValueViews();
  const QVariant value = ecVariantFromObject(m_descriptor);
  // The objects copy what they are given, so each keeps its own pattern.
  for (const ECObjectRef& object : m_objects) object->setValueForKey(dashKey, value);
}

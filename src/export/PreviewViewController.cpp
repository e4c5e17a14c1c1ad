/*
 * Builds and paints a small preview panel: a picture in a rounded box, a row of action buttons
 * under it, and a grip and close button above it. The constructor creates the children, then
 * applySettings() picks colours, visibility and top padding and has layoutContent() place
 * everything; setImage() and resizes lay out again from the same box_ and paddingTop. Clicks leave
 * as one clicked() signal carrying the button's identity. Mouse moves over the children pass
 * through eventFilter() to mouseMovedTo(), which shows or hides a tooltip drawn inside the panel.
 * Dragging the grip or background hands the move to the window system.
 */
#include "export/PreviewViewController.h"

#include "core/Settings.h"
#include "platform/Appearance.h"
#include "ui/CtrlButton.h"
#include "ui/CtrlHelper.h"
#include "ui/CtrlTooltippedSegments.h"
#include "ui/ImageResource.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace {

// alpha runs from 0 to 1 and is scaled to 0..255, so 0.25 becomes 64; a value outside that range
// would make the colour invalid.
QColor black(double alpha) {
    return QColor(0, 0, 0, qRound(alpha * 255));
}
QColor white(double alpha) {
    return QColor(255, 255, 255, qRound(alpha * 255));
}

// Moves the window under the pointer as the window manager moves windows.
void startMove(QWidget* widget) {
    // windowHandle() is null until the native window exists; a press before that does nothing.
    if (QWindow* handle = widget->window()->windowHandle()) handle->startSystemMove();
}

} // namespace

// --- Grip -------------------------------------------------------------------------------------------------

ImageViewNoHit::ImageViewNoHit(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::OpenHandCursor);
}

void ImageViewNoHit::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) startMove(this);
}

void ImageViewNoHit::paintEvent(QPaintEvent*) {
    // Two short bars, the usual look of a handle.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::WindowText));
    p.setOpacity(0.35);
    // At the 60 x 17 size given by layoutContent(), x is 18 and y is 8.5, so the bars span 5.5 to
    // 7.5 and 9.5 to 11.5, even about the middle.
    const double w = 24, x = (width() - w) / 2, y = height() / 2.0;
    p.drawRoundedRect(QRectF(x, y - 3, w, 2), 1, 1);
    p.drawRoundedRect(QRectF(x, y + 1, w, 2), 1, 1);
}

// --- Picture ----------------------------------------------------------------------------------------------

PreviewImageView::PreviewImageView(QWidget* parent) : CtrlDragOutView(parent) {}

void PreviewImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = QRectF(rect());
    // The shadow: black at 10 %, half a point below the box.
    QPainterPath shadow;
    // The shadow starts half a point lower and the picture's clip ends half a point higher, which
    // leaves a thin shadow edge along the bottom. It is painted even when there is no picture.
    shadow.addRoundedRect(r.adjusted(0, 0.5, 0, 0), 6, 6);
    p.fillPath(shadow, black(0.1));
    const QImage& picture = image();
    if (picture.isNull() || r.isEmpty()) return;
    QPainterPath clip;
    clip.addRoundedRect(r.adjusted(0, 0, 0, -0.5), 6, 6);
    p.setClipPath(clip);
    // Fits the whole picture without cropping: 400 x 200 pixels in a 100 x 100 box become 100 x
    // 50, placed 25 below the top. The rounding belongs to the box, so a picture with empty bands
    // above and below keeps square corners.
    const QSizeF fit = QSizeF(picture.size()).scaled(r.size(), Qt::KeepAspectRatio);
    const QRectF target(r.x() + (r.width() - fit.width()) / 2, r.y() + (r.height() - fit.height()) / 2,
                        fit.width(), fit.height());
    p.drawImage(target, picture);
}

// --- Content ----------------------------------------------------------------------------------------------

PreviewViewController::PreviewViewController(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    imgPreview = new PreviewImageView(this);
    viewGrip = new ImageViewNoHit(this);
    btnCopy = makeButton("20-copy-lite", "Copy", "Copy (Ctrl+C)", Button::Copy);
    btnSave = makeButton("20-save-lite", "Save", "Save (Ctrl+S)", Button::Save);
    btnEdit = makeButton("20-edit", "Edit", "Open in Editor (Enter)", Button::Edit);
    btnOCR = makeButton("20-ocr", "OCR", "Recognize Text (Ctrl+O)", Button::Ocr);
    btnUpload = makeButton("20-upload-lite", "Up", "Upload (Ctrl+E)", Button::Upload);
    btnPin = makeButton("20-pin-lite-sf", "Pin", "Pin to Screen (Ctrl+P)", Button::Pin);
    btnClose = makeButton("", QStringLiteral("\u2715"), "Close (Esc)", Button::Close);
    // Hidden until applySettings() at the end of the constructor reads the upload mode.
    btnUpload->hide();

    ctrlHelperTooltip = new CtrlHelper(this);
    auto* row = new QHBoxLayout(ctrlHelperTooltip);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    labelTooltip = new QLabel(ctrlHelperTooltip);
    labelTooltipKey = new QLabel(ctrlHelperTooltip);
    row->addWidget(labelTooltip);
    row->addWidget(labelTooltipKey);
    ctrlHelperTooltip->hideNow();
    // Runs after the tooltip and its labels exist, since findChildren() takes in nested widgets
    // but just those made so far. A child added later needs its own watchMoves() call.
    for (QWidget* child : findChildren<QWidget*>())
        watchMoves(child);
    // Comes last because it dereferences the buttons and the grip and lays out the picture.
    applySettings();
}

CtrlButton* PreviewViewController::makeButton(const QString& icon, const QString& fallback,
                                              const QString& tip, Button which) {
    auto* b = new CtrlButton(this);
    // An empty icon name, as for Close, or an image that fails to load leaves a null pixmap, and
    // the button then shows its fallback text.
    const QPixmap image = icon.isEmpty() ? QPixmap() : ImageResource::named(icon);
    if (image.isNull())
        b->setText(fallback);
    else
        b->setImage(QIcon(image));
    b->setToolTip(tip);
    b->cornerRadius = 6;
    b->borderWidth = 0;
    connect(b, &QPushButton::clicked, this, [this, which] { Q_EMIT clicked(which); });
    return b;
}

CtrlButton* PreviewViewController::button(Button which) const {
    switch (which) {
    case Button::Copy:
        return btnCopy;
    case Button::Save:
        return btnSave;
    case Button::Edit:
        return btnEdit;
    case Button::Ocr:
        return btnOCR;
    case Button::Upload:
        return btnUpload;
    case Button::Pin:
        return btnPin;
    case Button::Close:
        return btnClose;
    }
    return nullptr;
}

// Without mouse tracking a widget gets move events just while a button is held, and hovering would
// bring up no tooltip.
void PreviewViewController::watchMoves(QWidget* widget) {
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

void PreviewViewController::setImage(const QImage& image, QSize box) {
    // The new box must be stored before layoutContent(), which sizes and centres the picture from
    // it.
    box_ = box;
    imgPreview->setImage(image);
    ctrlHelperTooltip->hideNow();
    layoutContent();
}

void PreviewViewController::clearImage() {
    imgPreview->clearImage();
}

bool PreviewViewController::hasImage() const {
    return !imgPreview->image().isNull();
}

void PreviewViewController::applySettings() {
    const bool autoClosing = Settings::shared().thumbnailClosing() == Choice::ThumbnailClosing::Auto;
    dark = Appearance::isDark(this);
    for (CtrlButton* b : {btnCopy, btnSave, btnEdit, btnOCR, btnUpload, btnPin, btnClose}) {
        b->backgroundColor = QColor(Qt::transparent);
        b->backgroundColorHover = black(dark ? 0.3 : 0.1);
        b->backgroundColorPressed = black(dark ? 0.3 : 0.1);
        b->updateLook();
    }
    borderColor = dark ? black(1.0) : black(0.1);
    curtainBorder = dark ? white(0.25) : white(1.0);
    curtainColor = dark ? QColor::fromRgbF(0.17f, 0.18f, 0.19f, 0.5f) : white(0.35);
    // The blurred material behind the curtain: the desktop's window colour, mostly opaque.
    materialColor = dark ? QColor(40, 42, 46, 225) : QColor(236, 236, 238, 225);
    // Visibility and padding are settled before layoutContent() reads them. With automatic closing
    // the grip and close button disappear and the padding shrinks from 25 to 9; otherwise both end
    // at 21, leaving 4 above the picture.
    btnClose->setVisible(!autoClosing);
    viewGrip->setVisible(!autoClosing);
    paddingTop = autoClosing ? 9 : 25;
    btnUpload->setVisible(Settings::shared().uploadMode() != Choice::UploadMode::None);
    layoutContent();
    update();
}

void PreviewViewController::resetButtons() {
    // Close is not in this list and keeps its mouse state.
    for (CtrlButton* b : {btnCopy, btnSave, btnEdit, btnOCR, btnUpload, btnPin}) {
        b->mouseState = QStringLiteral("normal");
        b->updateLook();
    }
}

void PreviewViewController::layoutContent() {
    const int w = width();
    imgPreview->setGeometry((w - box_.width()) / 2, paddingTop, box_.width(), box_.height());
    viewGrip->setGeometry((w - 60) / 2, 4, 60, 17);
    btnClose->setGeometry(8, 4, 17, 17);
    // The visible action buttons, centred in the row under the picture.
    std::vector<CtrlButton*> shown;
    for (CtrlButton* b : {btnCopy, btnSave, btnEdit, btnOCR, btnUpload, btnPin})
        if (!b->isHidden()) shown.push_back(b);
    constexpr int size = 28, gap = 3;
    // Five buttons take 5 * 28 + 4 * 3 = 152, so in a panel 240 wide the row starts at x 44. With
    // none shown the total is -3, but the loop then places nothing.
    const int total = int(shown.size()) * size + (int(shown.size()) - 1) * gap;
    int x = (w - total) / 2;
    const int y = height() - buttonRowHeight + (buttonRowHeight - size) / 2;
    for (CtrlButton* b : shown) {
        b->setGeometry(x, y, size, size);
        x += size + gap;
    }
}

void PreviewViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
}

void PreviewViewController::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    if (opaque) {
        // Without a compositor nothing shows through: the tint over the desktop's window colour.
        p.fillRect(r, dark ? QColor(43, 45, 48) : QColor(242, 242, 244));
    }
    QPainterPath material;
    material.addRoundedRect(r.adjusted(1, 1, -1, -1), 12, 12);
    // Building a QColor from rgb() drops the alpha, so the material turns solid when the window
    // cannot be see-through.
    p.fillPath(material, opaque ? QColor(materialColor.rgb()) : materialColor);
    p.fillPath(material, curtainColor);
    p.setPen(QPen(curtainBorder, 0.5));
    // The half-point pen at inset 1.25 covers 1 to 1.5, just inside the material's edge; the outer
    // border below covers 0 to 1, so the two lines meet without overlapping.
    p.drawRoundedRect(r.adjusted(1.25, 1.25, -1.25, -1.25), 12, 12);
    p.setPen(QPen(borderColor, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12.5, 12.5);
}

void PreviewViewController::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) startMove(this);
}

bool PreviewViewController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // mapTo() needs this widget to be an ancestor of the source, hence the check. A move at
        // (10, 5) in a button placed at (44, 200) becomes (54, 205).
        if (w == this || isAncestorOf(w))
            mouseMovedTo(w->mapTo(this, static_cast<QMouseEvent*>(event)->position()));
    }
    // The base filter lets the event through, so the child still handles its own hovering.
    return QWidget::eventFilter(watched, event);
}

// Qt does not send Leave when the pointer goes from this widget into one of its children, so the
// tooltip survives moves between buttons.
void PreviewViewController::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    ctrlHelperTooltip->hide();
}

void PreviewViewController::mouseMovedTo(QPointF point) {
    // In an inactive window the tooltip is left as it is, neither shown nor hidden.
    if (!window()->isActiveWindow()) return;
    QList<QWidget*> views;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != ctrlHelperTooltip) views << child;
    QString text;
    findTooltip(views, point, text);
    if (text.isEmpty())
        ctrlHelperTooltip->hide();
    else
        showButtonTooltip(text);
}

void PreviewViewController::showButtonTooltip(const QString& text) {
    // "Copy (Ctrl+C)" splits into "Copy " and "Ctrl+C)"; the first is trimmed and the second gets
    // its bracket back. Text after a second opening bracket is dropped.
    const QStringList pieces = text.contains('(') ? text.split('(', Qt::SkipEmptyParts) : QStringList{text};
    labelTooltip->setText(pieces.value(0).trimmed());
    if (pieces.size() >= 2) {
        labelTooltipKey->setText("(" + pieces[1]);
        labelTooltipKey->show();
    } else {
        labelTooltipKey->clear();
        // A hidden label takes no room in the layout, so a tooltip without a key shrinks to its
        // text.
        labelTooltipKey->hide();
    }
    ctrlHelperTooltip->adjustSize();
    // The width is capped to keep 4 free at each side: in a panel 200 wide it is at most 192 and
    // then starts at x 4.
    const int w = std::min(ctrlHelperTooltip->sizeHint().width(), width() - 8);
    ctrlHelperTooltip->setGeometry((width() - w) / 2, paddingTop + 4, w,
                                   ctrlHelperTooltip->sizeHint().height());
    // The tooltip overlaps the top of the picture and has to be stacked above its siblings.
    ctrlHelperTooltip->raise();
    ctrlHelperTooltip->show();
}

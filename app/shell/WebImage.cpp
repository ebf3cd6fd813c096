/*
 * Draws an image from an address, cropped to fill the item. A new source or size cancels the
 * running request, clears the picture and asks the engine's WebImageLoader again; the answer sets
 * the picture, then the status. imageChanged_ tells the next updatePaintNode() that its texture is
 * out of date.
 */
#include "app/shell/WebImage.h"

#include <algorithm>

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGImageNode>

#include "app/shell/WebImageLoader.h"

namespace harmolade {

WebImage::WebImage(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

// The waiting callback holds a pointer to this item, so it must be withdrawn before the item goes.
WebImage::~WebImage() { cancel(); }

void WebImage::setSource(const QUrl& source) {
    if (source == source_) return;
    source_ = source;
    emit sourceChanged();
    // QML sets the properties one by one while it builds the item; waiting for completion makes
    // one request with both values.
    if (isComponentComplete()) load();
}

void WebImage::setSourceSize(QSize size) {
    if (size == sourceSize_) return;
    sourceSize_ = size;
    emit sourceSizeChanged();
    if (isComponentComplete()) load();
}

void WebImage::componentComplete() {
    QQuickItem::componentComplete();
    load();
}

void WebImage::load() {
    cancel();
    show(QImage());
    if (source_.isEmpty()) {
        setStatus(Null);
        return;
    }
    QQmlEngine* engine = qmlEngine(this);
    if (!engine) {
        setStatus(Error);
        return;
    }
    loader_ = &WebImageLoader::of(*engine);
    setStatus(Loading);
    request_ = loader_->load(source_, sourceSize_, [this](const QImage& image) {
        // Cleared first, so that a cancel() from here on does not name a request already answered.
        request_ = 0;
        show(image);
        setStatus(image.isNull() ? Error : Ready);
    });
}

void WebImage::cancel() {
    if (request_ != 0 && loader_) loader_->cancel(request_);
    request_ = 0;
}

void WebImage::setStatus(Status status) {
    if (status == status_) return;
    status_ = status;
    emit statusChanged();
}

void WebImage::show(const QImage& image) {
    if (image.isNull() && image_.isNull()) return;
    image_ = image;
    imageChanged_ = true;
    setImplicitSize(image_.width(), image_.height());
    update();
}

void WebImage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    update();
}

QSGNode* WebImage::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    // The texture is made only with a new node, so a new image must drop the old one.
    if (imageChanged_ || image_.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        node = nullptr;
        imageChanged_ = false;
    }
    if (image_.isNull() || width() <= 0 || height() <= 0) return nullptr;
    if (!node) {
        node = window()->createImageNode();
        node->setTexture(window()->createTextureFromImage(image_));
        node->setOwnsTexture(true);
    }
    // Cropped about its centre to the item's shape.
    const double scale = std::max(width() / image_.width(), height() / image_.height());
    // A 200x100 image in a 100x100 item: the scale is max(0.5, 1) = 1, so 100x100 of the image
    // shows, starting at x = 50, y = 0.
    const QSizeF shown(width() / scale, height() / scale);
    node->setSourceRect(QRectF((image_.width() - shown.width()) / 2, (image_.height() - shown.height()) / 2,
                               shown.width(), shown.height()));
    node->setRect(boundingRect());
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

}  // namespace harmolade

#pragma once
// An image from a web address, cropped to fill the item: what the cover views draw. It is fetched and
// decoded away from the window's thread (WebImageLoader), at no more than it takes to cover
// `sourceSize`. An image that cannot be had (no network, no such address, no image, too large) only
// sets `status` to Error, without a warning: the view shows its placeholder instead.

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace harmolade {

class WebImageLoader;

class WebImage : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QSize sourceSize READ sourceSize WRITE setSourceSize NOTIFY sourceSizeChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    // As Image numbers them.
    enum Status { Null, Ready, Loading, Error };
    Q_ENUM(Status)

    explicit WebImage(QQuickItem* parent = nullptr);
    ~WebImage() override;

    QUrl source() const { return source_; }
    void setSource(const QUrl& source);
    QSize sourceSize() const { return sourceSize_; }
    void setSourceSize(QSize size);
    Status status() const { return status_; }

signals:
    void sourceChanged();
    void sourceSizeChanged();
    void statusChanged();

protected:
    void componentComplete() override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void load();
    void cancel();
    void setStatus(Status status);
    void show(const QImage& image);

    QUrl source_;
    QSize sourceSize_;
    Status status_ = Null;
    QImage image_;
    bool imageChanged_ = false;
    QPointer<WebImageLoader> loader_;
    quint64 request_ = 0;
};

}  // namespace harmolade

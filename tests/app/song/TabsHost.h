#pragma once
// A window holding the song screen's tab sources pane with the tab's sheets over it, for one screen:
// what the tab views' tests and screenshots look at.

#include <memory>

#include <QQuickItem>
#include <QQuickView>
#include <QString>

namespace harmolade {
class SongScreen;
}

namespace harmolade::test {

class TabsHost {
public:
    explicit TabsHost(SongScreen& screen, int width = 520, int height = 520);

    QQuickView& view() { return view_; }
    // The item, popup or loader with this object name.
    template <class T = QObject>
    T* find(const QString& name) const {
        return root_->findChild<T*>(name);
    }
    // The window a sheet's loader shows; none while the sheet is closed.
    QQuickWindow* sheetWindow(const QString& loaderName) const;

private:
    QQuickView view_;
    QQuickItem* root_ = nullptr;
    std::unique_ptr<QObject> owner_;
};

}  // namespace harmolade::test

#pragma once
// A window holding the song screen's practice views for one screen: the sections-and-tracks sheet,
// the selection controls, the tricky-spot offer and the practice questions. What the views' tests
// and the screenshots look at.

#include <memory>

#include <QQuickItem>
#include <QQuickView>
#include <QString>

namespace harmolade {
class SongScreen;
}

namespace harmolade::test {

class PracticeHost {
public:
    explicit PracticeHost(SongScreen& screen, int width = 420, int height = 460);

    QQuickView& view() { return view_; }
    template <class T = QObject>
    T* find(const QString& name) const {
        return root_->findChild<T*>(name);
    }

private:
    QQuickView view_;
    QQuickItem* root_ = nullptr;
    std::unique_ptr<QObject> owner_;
};

}  // namespace harmolade::test

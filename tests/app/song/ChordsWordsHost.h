#pragma once
// A window holding the song screen's words view and its chords and words sheets for one screen: what
// the views' tests and the screenshots look at.

#include <memory>

#include <QQuickItem>
#include <QQuickView>
#include <QString>

namespace harmolade {
class SongScreen;
}

namespace harmolade::test {

class ChordsWordsHost {
public:
    explicit ChordsWordsHost(SongScreen& screen, int width = 640, int height = 480);

    QQuickView& view() { return view_; }
    QQuickItem& root() { return *root_; }
    template <class T = QObject>
    T* find(const QString& name) const {
        return root_->findChild<T*>(name);
    }
    // A popup's item (dialogs live on the window's overlay).
    QObject* findAnywhere(const QString& name) const;

private:
    QQuickView view_;
    QQuickItem* root_ = nullptr;
    std::unique_ptr<QObject> owner_;
};

}  // namespace harmolade::test

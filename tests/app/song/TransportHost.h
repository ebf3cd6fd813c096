#pragma once
// A window holding the transport row's four controls for one song screen, in their full form and
// in their compact form one under the other, with the transport's sheets: what the views' tests and
// the screenshots look at.

#include <memory>

#include <QQuickItem>
#include <QQuickView>
#include <QByteArray>
#include <QString>

namespace harmolade {
class SongScreen;
}

namespace harmolade::test {

class TransportHost {
public:
    TransportHost(SongScreen& screen, int width = 760, int height = 520);
    // The same with a window of the test's own: QML whose root item takes `screen`.
    TransportHost(SongScreen& screen, const QByteArray& qml, int width, int height);

    // The player panel at the foot of the window and the preparation status at its top, with
    // screenLevelEvaluations(): how often a binding that reads what the rest of the screen reads of
    // the panel was evaluated.
    static const char* const kPlayerPanelHost;

    QQuickView& view() { return view_; }
    void resize(int width, int height);
    QQuickItem& root() const { return *root_; }
    // The item or popup with this object name.
    template <class T = QObject>
    T* find(const QString& name) const {
        return root_->findChild<T*>(name);
    }
    // Clicks the middle of an item, in the window it is in.
    static void click(QQuickItem& item, Qt::MouseButton button = Qt::LeftButton);
    // Presses the middle of an item, holds it for `ms` of real time, and lets go.
    static void hold(QQuickItem& item, int ms);

private:
    QQuickView view_;
    QQuickItem* root_ = nullptr;
    std::unique_ptr<QObject> owner_;
};

}  // namespace harmolade::test

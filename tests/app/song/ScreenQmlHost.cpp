/*
 * Shows song screen QML in a real window in two ways. showScreenQml wraps an existing screen in
 * QML text and returns the root for the caller to own. SongScreenWindow loads the full view, which
 * makes its own screen through the factory, and then watches that screen's tab controller so
 * waitForTab can tell when a tab has been drawn.
 */
#include "tests/app/song/ScreenQmlHost.h"

#include <cstdio>
#include <cstdlib>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QTest>
#include <QUrl>

#include "app/notation/TabController.h"
#include "app/notation/WebPageHost.h"
#include "app/song/SongScreen.h"
#include "tests/support/WaitUntil.h"

namespace harmolade::test {

std::unique_ptr<QObject> showScreenQml(QQuickView& view, SongScreen& screen, const QByteArray& qml,
                                       const QString& name, int width, int height) {
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.resize(width, height);
    QQmlComponent component(view.engine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/tests/") + name));
    // Initial properties are set before creation completes, so bindings find the screen from the
    // start.
    std::unique_ptr<QObject> owner(
        component.createWithInitialProperties({{QStringLiteral("screen"), QVariant::fromValue(&screen)}}));
    auto* root = qobject_cast<QQuickItem*>(owner.get());
    // Null both when the QML failed to compile and when its root is not an item.
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::abort();
    }
    // This sets the visual parent only; the returned pointer still owns the item.
    root->setParentItem(view.contentItem());
    root->setSize(QSizeF(width, height));
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    spinEvents(std::chrono::milliseconds(20));
    return owner;
}

namespace {

SongScreenEnv withRealNotationPage(SongScreenEnv env) {
    // Each call makes a separate page host.
    env.makePageHost = [] { return std::make_unique<WebPageHost>(); };
    return env;
}

}  // namespace

SongScreenWindow::SongScreenWindow(SongScreenEnv env, const Uuid& songId, int width, int height)
    : factory_(withRealNotationPage(std::move(env))) {
    view_.engine()->addImportPath(QStringLiteral("qrc:/"));
    // Must come before setSource, which creates the root object with these properties.
    view_.setInitialProperties({{QStringLiteral("screens"), QVariant::fromValue(&factory_)},
                                {QStringLiteral("songId"), QString::fromStdString(songId.toString())}});
    view_.setResizeMode(QQuickView::SizeRootObjectToView);
    view_.resize(width, height);
    view_.setSource(QUrl(QStringLiteral("qrc:/Harmolade/Song/SongScreenView.qml")));
    if (view_.status() != QQuickView::Ready || !view_.rootObject()) return;
    screen_ = qvariant_cast<SongScreen*>(view_.rootObject()->property("screen"));
    // Listening before the window shows, so that a tab drawn at once is not missed.
    if (screen_) tabDrawn_ = std::make_unique<QSignalSpy>(screen_->tab(), &TabController::shownTracksChanged);
}

SongScreenWindow::~SongScreenWindow() = default;

::testing::AssertionResult SongScreenWindow::loaded() {
    if (view_.status() != QQuickView::Ready) {
        auto failure = ::testing::AssertionFailure() << "the song screen view did not load";
        for (const QQmlError& error : view_.errors()) failure << "\n" << error.toString().toStdString();
        return failure;
    }
    if (!screen_) return ::testing::AssertionFailure() << "the song screen view made no screen";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SongScreenWindow::waitForTab(std::chrono::milliseconds timeout) {
    // No spy means no screen was loaded, so this fails at once instead of waiting. The count
    // includes signals from before the call.
    if (!tabDrawn_ || !waitUntil([&] { return tabDrawn_->count() > 0; }, timeout))
        return ::testing::AssertionFailure() << "the notation page never drew the tab";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SongScreenWindow::showWithTab() {
    // A failed load is reported first, with its QML errors, before any waiting.
    if (auto result = loaded(); !result) return result;
    show();
    return waitForTab();
}

}  // namespace harmolade::test

// The media-server settings view, loaded offscreen on its model: no QML warnings, and it shows what
// the model holds.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "tests/app/shell/SourcesSettingsFixture.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Loads the view's QML on the fixture's model and compares what its items show with what the model
// holds. Warnings and worse are gathered in one list from before the load until after the view is
// destroyed, so those raised while it goes away count too. Items are looked up by object name, and
// events are processed after a change to the store or the kind, before the items are read.
QStringList gMessages;
// A plain function with a global list, because qInstallMessageHandler takes a function pointer,
// which cannot carry the test object along.
void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg) gMessages << message;
}

class SourcesSettingsViewTest : public SourcesSettingsFixture {
protected:
    QQuickItem* load() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Harmolade/Shell/SourcesSettingsView.qml")));
        view.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"model", QVariant::fromValue(static_cast<QObject*>(screen.get()))}})));
        EXPECT_FALSE(component.isError()) << component.errorString().toStdString();
        return view.get();
    }
    // Gives null when no item has the name, and otherwise the first one in tree order.
    QQuickItem* item(const char* name) const {
        const QList<QQuickItem*> found = items(name);
        return found.isEmpty() ? nullptr : found.front();
    }
    // By object name, through the visual tree (delegates of a Repeater are not its QObject children).
    QList<QQuickItem*> items(const char* name) const {
        QList<QQuickItem*> found;
        // A std::function, so that the lambda can call itself by name. An item is visited before
        // its children.
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
            if (at->objectName() == QLatin1String(name)) found.append(at);
            for (QQuickItem* child : at->childItems()) visit(child);
        };
        if (view) visit(view.get());
        return found;
    }

    // Declared before the view, so that the view is destroyed while its engine still exists.
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> view;
};

TEST_F(SourcesSettingsViewTest, ShowsTheModelWithoutWarnings) {
    gMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    ASSERT_NE(load(), nullptr);
    EXPECT_EQ(view->implicitWidth(), 520);
    EXPECT_EQ(view->implicitHeight(), 520);
    ASSERT_NE(item("noServersText"), nullptr);
    EXPECT_TRUE(item("noServersText")->isVisible());
    EXPECT_EQ(item("noServersText")->property("text").toString(), "No music servers yet.");
    EXPECT_FALSE(item("username")->isVisible()) << "Plex asks for no user name";
    EXPECT_FALSE(item("connect")->property("enabled").toBool());

    ASSERT_TRUE(store.add(sources.newAccount(SourceKind::jellyfin, "Attic", QUrl("http://127.0.0.1:8096"), QStringLiteral("alice"), {}), "t").ok());
    ASSERT_TRUE(store.add(sources.newAccount(SourceKind::plex, "Den", QUrl("http://192.168.1.5:32400"), {}, {}), "t").ok());
    QCoreApplication::processEvents();
    EXPECT_FALSE(item("noServersText")->isVisible());
    const auto names = items("sourceName");
    ASSERT_EQ(names.size(), 2);
    QStringList shown;
    for (QQuickItem* name : names) shown << name->property("text").toString();
    // Sorted because the order of items in the visual tree need not be the order of the rows.
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Attic", "Den"}));

    screen->setKindIndex(3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(item("kindCaption")->isVisible());
    EXPECT_TRUE(item("username")->isVisible());
    EXPECT_TRUE(item("address")->property("placeholderText").toString().endsWith("4533"));
    screen->form().setAddress("nas");
    screen->form().setUsername("zoe");
    EXPECT_TRUE(item("connect")->property("enabled").toBool());

    // The view is destroyed while collect is still installed, and the events this leaves behind
    // are processed before the previous handler returns.
    view.reset();
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(gMessages.isEmpty()) << gMessages.join('\n').toStdString();
}

}  // namespace

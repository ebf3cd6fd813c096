// Text that came from outside (tab names, song titles, server and peer names) is shown as written:
// the views' own label types never read it as markup, and no view uses Qt's markup-reading default.

#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/OutsideText.h"
#include "tests/support/WaitUntil.h"

namespace harmolade {
namespace {

TEST(PlainText, TheLabelTypesShowMarkupAsWrittenAndFetchNothing) {
    test::FakeHttpServer server;
    const QString markup = test::fetchingMarkup(server);
    for (const char* type : {"PlainLabel", "PlainText"}) {
        SCOPED_TRACE(type);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Harmolade.Shell\n") + type + " {}",
                          QUrl(QStringLiteral("qrc:/PlainTextTest.qml")));
        ASSERT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
        std::unique_ptr<QObject> object(component.createWithInitialProperties({{QStringLiteral("text"), markup}}));
        ASSERT_NE(object, nullptr) << component.errorString().toStdString();
        auto* item = qobject_cast<QQuickItem*>(object.get());
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->property("textFormat").toInt(), 0);  // Text.PlainText
        EXPECT_EQ(item->property("text").toString(), markup);
        // A rich text of one bold letter and a picture has no line as wide as the written markup.
        EXPECT_GT(item->implicitWidth(), 100);
        test::spinEvents(std::chrono::milliseconds(200));
        EXPECT_EQ(server.requestCount(), 0);
    }
}

// Every text item of the views is one of the plain types, left in plain format: a bare Label or Text
// would read what it shows as markup whenever the text happens to look like it.
TEST(PlainText, NoViewUsesTheMarkupReadingTextTypes) {
    const QRegularExpression bareTextItem(QStringLiteral(R"((?<![\w.])(Label|Text)\s*\{)"));
    // Any format but plain text, however it is written (StyledText, RichText, MarkdownText, AutoText, a
    // binding that picks one).
    const QRegularExpression otherFormat(
        QStringLiteral(R"(\btextFormat\s*(:|=(?!=))\s*+(?!(Text|TextEdit)\.PlainText\s*($|[;}\n]|//))[^\n;}]*)"));
    int files = 0;
    QDirIterator it(QStringLiteral(":/Harmolade"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral("/PlainLabel.qml")) || path.endsWith(QStringLiteral("/PlainText.qml")))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString qml = QString::fromUtf8(file.readAll());
        ++files;
        const auto match = bareTextItem.match(qml);
        EXPECT_FALSE(match.hasMatch()) << path.toStdString() << ": " << match.captured(0).toStdString() << " at "
                                       << qml.left(match.capturedStart()).count(u'\n') + 1;
        // Nor does a plain type get told to read markup after all.
        const auto format = otherFormat.match(qml);
        EXPECT_FALSE(format.hasMatch()) << path.toStdString() << ": " << format.captured(0).toStdString() << " at "
                                        << qml.left(format.capturedStart()).count(u'\n') + 1;
    }
    EXPECT_GT(files, 50) << "the views' QML files are in the resources";
}

}  // namespace
}  // namespace harmolade

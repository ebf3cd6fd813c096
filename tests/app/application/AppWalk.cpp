#include "tests/app/application/AppWalk.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>

#include <QDebug>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QProcess>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "app/playback/StemPlayer.h"
#include "app/song/SongScreen.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WavFile.h"

namespace harmolade::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kWalkSampleRate = 44100;

// Every item under `root`, depth first, popups' content included (it lives in the window's overlay).
void collectItems(QQuickItem* root, std::vector<QQuickItem*>& items) {
    items.push_back(root);
    for (QQuickItem* child : root->childItems()) collectItems(child, items);
}

QList<QQuickWindow*> shownWindows() {
    QList<QQuickWindow*> windows;
    for (QWindow* shown : QGuiApplication::topLevelWindows())
        if (auto* window = qobject_cast<QQuickWindow*>(shown); window && window->isVisible()) windows << window;
    return windows;
}

std::vector<QQuickItem*> itemsOf(QQuickWindow* window) {
    std::vector<QQuickItem*> items;
    collectItems(window->contentItem(), items);
    return items;
}

QQuickItem* shownItem(const std::function<bool(QQuickItem*)>& matches) {
    for (QQuickWindow* window : shownWindows())
        for (QQuickItem* item : itemsOf(window))
            if (reallyVisible(*item) && matches(item)) return item;
    return nullptr;
}

}  // namespace

bool reallyVisible(const QQuickItem& item) {
    if (!item.isVisible() || item.opacity() <= 0 || item.width() <= 0 || item.height() <= 0) return false;
    for (QQuickItem* parent = item.parentItem(); parent; parent = parent->parentItem())
        if (parent->opacity() <= 0) return false;
    return true;
}

bool writeWalkRecording(const fs::path& file) {
    const auto frames = static_cast<std::size_t>(kWalkRecordingSeconds * kWalkSampleRate);
    const std::vector<std::vector<double>> chords = {
        {130.81, 164.81, 196.00}, {110.00, 130.81, 164.81}, {87.31, 110.00, 130.81}, {98.00, 123.47, 146.83}};
    constexpr double beat = 0.5;
    std::vector<float> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kWalkSampleRate;
        const double sinceBeat = std::fmod(t, beat);
        const double bar = std::floor(t / (4 * beat));
        const double sinceBar = t - bar * 4 * beat;
        double value = 0.35 * std::exp(-sinceBeat * 30) * std::sin(2 * std::numbers::pi * 60 * sinceBeat);
        for (double pitch : chords[static_cast<std::size_t>(bar) % chords.size()])
            for (int partial = 1; partial <= 3; ++partial)
                value += 0.08 / partial * std::exp(-sinceBar * 1.5 * partial) *
                         std::sin(2 * std::numbers::pi * pitch * partial * sinceBar);
        samples[2 * i] = samples[2 * i + 1] = static_cast<float>(value);
    }
    return writePcm16Wav(file, kWalkSampleRate, 2, samples);
}

fs::path makeWalkResourceFolder(const fs::path& folder, const std::vector<const char*>& models) {
    fs::create_directories(folder / "Models");
    for (const auto& entry : fs::directory_iterator(fs::path(HARMOLADE_SOURCE_DIR) / "resources"))
        if (entry.path().filename() != "Models") fs::create_symlink(entry.path(), folder / entry.path().filename());
    for (const char* model : models)
        fs::create_symlink(fs::path(HARMOLADE_TINY_MODELS) / model, folder / "Models" / model);
    return folder;
}

QQuickItem* shownButton(const QString& text) {
    return shownItem([&](QQuickItem* item) {
        return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
    });
}

QQuickItem* shownText(const QString& text) {
    return shownItem([&](QQuickItem* item) { return item->property("text").toString() == text; });
}

QQuickItem* shownNamed(const QString& objectName) {
    return shownItem([&](QQuickItem* item) { return item->objectName() == objectName; });
}

QObject* shownObject(const QString& name) {
    QObject* hidden = nullptr;
    const auto consider = [&](QObject* object) -> bool {
        if (object->objectName() != name) return false;
        auto* item = qobject_cast<QQuickItem*>(object);
        if (item ? reallyVisible(*item) : object->property("visible").toBool()) return true;
        if (!hidden) hidden = object;
        return false;
    };
    // Popups, menus and windows declared in an item or a window are its children, not items under
    // it; a submenu is its menu's child.
    const std::function<QObject*(QObject*)> declaredIn = [&](QObject* owner) -> QObject* {
        for (QObject* child : owner->children()) {
            if (qobject_cast<QQuickItem*>(child)) continue;
            if (consider(child)) return child;
            if (child->inherits("QQuickPopup"))
                if (QObject* found = declaredIn(child)) return found;
        }
        return nullptr;
    };
    for (QQuickWindow* window : shownWindows()) {
        if (consider(window)) return window;
        if (QObject* found = declaredIn(window)) return found;
        for (QQuickItem* item : itemsOf(window)) {
            if (consider(item)) return item;
            if (QObject* found = declaredIn(item)) return found;
        }
    }
    return hidden;
}

void click(QQuickItem& item, Qt::MouseButton button) {
    // A click lands where the window last laid its items out, and layouts place what they hold only as
    // a frame is drawn, which a window does once it is on the screen. A window or page that has just
    // come on a busy machine may not have been drawn yet, its rows all at the top, one over the other,
    // so the click waits for the window's next frame first.
    QQuickWindow* window = item.window();
    const QPointer<QQuickItem> target(&item);
    bool drawn = false;
    const QMetaObject::Connection frame =
        QObject::connect(window, &QQuickWindow::afterAnimating, [&] { drawn = true; });
    window->update();
    waitUntil([&] { return drawn || !target; }, 20s);
    QObject::disconnect(frame);
    if (!target) return;
    const QPointF middle = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
    QTest::mouseClick(window, button, {}, middle.toPoint());
    spinEvents(50ms);
}

namespace {

// Whether the item was declared in a file of Qt's own controls (a style's look), not in one of ours.
bool declaredByTheStyle(const QQuickItem& item) {
    const QQmlContext* context = qmlContext(&item);
    return context && context->baseUrl().toString().contains(QStringLiteral("/QtQuick/Controls/"));
}

}  // namespace

// Controls of Qt's default style among the themed ones: a control that draws with the application's
// default palette (light) rather than the theme's, as one in a window that does not give the theme's
// palette does; and a button or a choice list that draws the style's own panel rather than a face of
// the theme's. Every control in every shown window, popups and sheets included.
QStringList controlsOfTheDefaultStyle() {
    const QPalette standard = QGuiApplication::palette();
    QStringList found;
    for (QQuickWindow* window : shownWindows()) {
        for (QQuickItem* item : itemsOf(window)) {
            if (!item->inherits("QQuickControl") || !reallyVisible(*item)) continue;
            const auto* palette = item->property("palette").value<QObject*>();
            if (!palette) continue;
            const auto colour = [&](const char* role) { return palette->property(role).value<QColor>(); };
            const bool standardPalette = colour("button") == standard.color(QPalette::Button) ||
                                         colour("window") == standard.color(QPalette::Window) ||
                                         colour("buttonText") == standard.color(QPalette::ButtonText);
            const bool panelled = item->inherits("QQuickButton") || item->inherits("QQuickComboBox") ||
                                  item->inherits("QQuickSpinBox") || item->inherits("QQuickTabButton");
            const auto* background = item->property("background").value<QQuickItem*>();
            const bool stylePanel = panelled && background && background->isVisible() && background->opacity() > 0 &&
                                    declaredByTheStyle(*background);
            if (!standardPalette && !stylePanel) continue;
            QString text = item->property("text").toString();
            if (text.isEmpty()) text = item->property("displayText").toString();
            found << QStringLiteral("%1 %2 “%3” in %4")
                         .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(), text,
                              window->objectName().isEmpty() ? window->title() : window->objectName());
        }
    }
    return found;
}

bool openFromDesktop(const fs::path& file) {
    QProcess start;
    start.setProcessChannelMode(QProcess::ForwardedChannels);
    start.start(QStringLiteral(HARMOLADE_EXECUTABLE), {QString::fromStdString(file.string())});
    return waitUntil([&] { return start.state() == QProcess::NotRunning; }, 60s) &&
           start.exitStatus() == QProcess::NormalExit && start.exitCode() == 0;
}

SongScreen* openRecording(QQuickWindow& window, const fs::path& recording) {
    if (!openFromDesktop(recording)) return nullptr;
    SongScreen* screen = nullptr;
    const bool playing = waitUntil([&] {
        screen = window.findChild<SongScreen*>();
        return screen && screen->player()->duration() > 0;
    }, 60s);
    return playing ? screen : nullptr;
}

bool skipToLibrary() {
    if (!waitUntil([&] { return shownButton(QStringLiteral("Skip sign-in")) != nullptr; }, 20s)) return false;
    click(*shownButton(QStringLiteral("Skip sign-in")));
    // The question of what the user plays, a sheet of its own over the window.
    if (!waitUntil([&] { return shownButton(QStringLiteral("Guitar")) != nullptr; }, 20s)) return false;
    return answerInstrumentQuestion(*shownButton(QStringLiteral("Guitar"))->window());
}

bool answerInstrumentQuestion(QQuickWindow& question) {
    const QStringList answers{QStringLiteral("Guitar"), QStringLiteral("Electric"), QStringLiteral("Lead"),
                              QStringLiteral("Somewhere else")};
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const auto answered = [&] {
            return i + 1 < answers.size() ? shownButton(answers[i + 1]) != nullptr : !question.isVisible();
        };
        QQuickItem* answer = nullptr;
        const bool shown = waitUntil([&] { return (answer = shownButton(answers[i])) != nullptr; });
        if (shown) click(*answer);
        if (!shown || !waitUntil(answered)) {
            // Where the question went instead, for whoever reads the failure.
            const QQuickItem* title = shownNamed(QStringLiteral("questionTitle"));
            qWarning().noquote() << "the question did not move on from" << answers[i] << "- it asks"
                                 << (title ? title->property("text").toString() : QStringLiteral("nothing"))
                                 << "- picture:"
                                 << QString::fromStdString(saveScreenshot(question, QStringLiteral("instrument-question-stuck")).string());
            return false;
        }
    }
    return true;
}

}  // namespace harmolade::test

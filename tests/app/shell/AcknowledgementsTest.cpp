// The acknowledgements: the credits, the reflow of licence texts into paragraphs, a component's
// page reading its texts off the main thread, and the screen itself.

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QStringDecoder>
#include <QTest>
#include <gtest/gtest.h>

#include "HarmoladeQmlModules.h"
#include "app/shell/Acknowledgement.h"
#include "app/shell/LicensePage.h"
#include "app/shell/LicenseText.h"
#include "app/shell/LongWork.h"
#include "tests/app/shell/RecordingUrlOpener.h"
#include "tests/support/OutsideTools.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;

namespace {

QString paragraphOf(const QStringList& lines) {
    // The views only point into `lines`, so the strings must stay alive until paragraph() has
    // returned its own QString.
    QList<QStringView> views;
    for (const QString& line : lines) views.append(line);
    return LicenseText::paragraph(views);
}

QString repeated(char c, int count) { return QString(count, QChar::fromLatin1(c)); }

}  // namespace

TEST(LicenseText, ReflowsLinesIntoParagraphs) {
    // The lengths sit on both sides of the threshold of 18. The length of the line before a break
    // decides: the 17 still joins the 20 before it, but "end" after the 17 starts a new line.
    const QString l31 = repeated('a', 31);
    const QString l18 = repeated('b', 18);
    const QString l20 = repeated('c', 20);
    const QString l17 = repeated('d', 17);
    struct Case {
        const char* what;
        QStringList lines;
        QString expected;
    };
    // In `expected` a space marks a join and \n a break that was kept. In the worked example the
    // 30 characters of the first line let the second join it, while "- first item" breaks because
    // of its marker, whatever the length before it. In the last case the ten clefs are 10
    // characters but 20 UTF-16 units. Against 10, the 6 of "123456" is long enough for "x" to
    // join; against 20 it would count as short and "x" would stand alone.
    const Case cases[] = {
        {"the worked example",
         {"The quick brown fox jumps over", "the lazy dog and runs away", "- first item", "- second item"},
         "The quick brown fox jumps over the lazy dog and runs away\n- first item\n- second item"},
        {"one line, trimmed", {" \t one line \t"}, "one line"},
        {"equal plain lines join", {"aaaa bbbb", "cccc dddd", "eeee ffff"}, "aaaa bbbb cccc dddd eeee ffff"},
        // Longest 31, threshold 18: a line of 18 still joins the next, one of 17 does not.
        {"the threshold", {l31, l18, l20, l17, "end"}, l31 + " " + l18 + " " + l20 + " " + l17 + "\nend"},
        {"a deeper indent breaks",
         {"This line is long enough to join", "    an indented example line here", "and this one follows on again"},
         "This line is long enough to join\nan indented example line here and this one follows on again"},
        {"a whole-group indent is ignored",
         {"    This line is long enough to join", "        an indented example line here",
          "    and this one follows on again"},
         "This line is long enough to join\nan indented example line here and this one follows on again"},
        {"tabs indent too", {"\tfirst line of the text", "\t\tsecond line, deeper"},
         "first line of the text\nsecond line, deeper"},
        {"copyright lines stand alone",
         {"Copyright (c) 2020 Somebody with a long name", "Permission is hereby granted, free of charge",
          "to any person obtaining a copy"},
         "Copyright (c) 2020 Somebody with a long name\nPermission is hereby granted, free of charge to any person "
         "obtaining a copy"},
        {"a copyright line starts a new line",
         {"The authors of this software are listed below:", "Copyright (c) 2020 Somebody",
          "© 2021 Someone else entirely here"},
         "The authors of this software are listed below:\nCopyright (c) 2020 Somebody\n© 2021 Someone else entirely "
         "here"},
        {"list items break, look-alikes do not",
         {"The conditions that follow apply to everybody who", "a) uses the software in any way at all whatsoever",
          "(1) copies the software to somebody else entirely", "123. is not an item in a list but a plain line",
          "A) is not one either, as capitals do not count", "* stars and bullets are items too, like dashes",
          "• a bullet item that is long enough to join on", "12. two digits make an item, followed by a space"},
         "The conditions that follow apply to everybody who\na) uses the software in any way at all whatsoever\n(1) "
         "copies the software to somebody else entirely 123. is not an item in a list but a plain line A) is not one "
         "either, as capitals do not count\n* stars and bullets are items too, like dashes\n• a bullet item that is "
         "long enough to join on\n12. two digits make an item, followed by a space"},
        {"a marker needs the space after it", {"1.5 million lines of code in this text", "-dashes-without-spaces here"},
         "1.5 million lines of code in this text -dashes-without-spaces here"},
        {"characters, not UTF-16 units, are counted",
         {QString::fromUtf8("𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞"), "123456", "x"}, QString::fromUtf8("𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞𝄞 123456 x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides become std::string, which GoogleTest prints as readable text when they
        // differ.
        EXPECT_EQ(paragraphOf(c.lines).toStdString(), c.expected.toStdString());
    }
}

TEST(LicenseText, SplitsAtBlankLines) {
    struct Case {
        const char* what;
        QString text;
        QStringList expected;
    };
    // A run of blank lines separates just once, so no empty paragraph appears between, before or
    // after the others: four line breaks in a row are three blank lines, yet "one" and "two" stay
    // neighbours. A line holding nothing but white space counts as blank, including the no-break
    // space U+00A0 and the em space U+2003. No carriage return may survive in the result.
    const Case cases[] = {
        {"CRLF as LF", "First paragraph line one\r\nline two of it\r\n\r\nSecond\r\n",
         {"First paragraph line one line two of it", "Second"}},
        {"LF", "First paragraph line one\nline two of it\n\nSecond\n", {"First paragraph line one line two of it", "Second"}},
        {"three blank lines", "one\n\n\n\ntwo", {"one", "two"}},
        {"blank lines of spaces, tabs and no-break spaces", QString::fromUtf8("one\n  \t \n\u00a0\u2003\ntwo"), {"one", "two"}},
        {"an empty text", "", {}},
        {"only blank lines", "\n \n\t\n\r\n", {}},
        {"no final line break", "just one line", {"just one line"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LicenseText::paragraphsOfText(c.text), c.expected);
    }
}

TEST(LicenseText, MissingOrBrokenFilesGiveNothing) {
    test::TemporaryFolder folder;
    // The literal is split because a hex escape takes in every hex digit that follows, and the "a"
    // of "a de uso" is one. In UTF-8 the byte E7 opens a three-byte sequence, so a plain "a" after
    // it is an error.
    test::writeFile(folder / "latin1.txt", "Licen\xe7" "a de uso\n");
    // C2 opens a two-byte sequence and the file ends before its second byte, so this error can be
    // noticed only at the end of the input.
    test::writeFile(folder / "truncated.txt", "Copyright \xc2");
    test::writeFile(folder / "empty.txt", "");
    test::writeFile(folder / "good.txt", "Copyright \xc2\xa9 2024\n");
    const auto paragraphs = [&](const char* name) {
        return LicenseText::paragraphsOfFile(QString::fromStdString((folder / name).string()));
    };
    EXPECT_TRUE(paragraphs("latin1.txt").isEmpty());
    EXPECT_TRUE(paragraphs("truncated.txt").isEmpty());
    EXPECT_TRUE(paragraphs("empty.txt").isEmpty());
    EXPECT_TRUE(paragraphs("missing.txt").isEmpty());
    EXPECT_EQ(paragraphs("good.txt"), QStringList{QString::fromUtf8("Copyright © 2024")});
    // paragraphs() takes the bare name of a shipped text where paragraphsOfFile() takes a path. An
    // unknown name gives an empty list here too.
    EXPECT_TRUE(LicenseText::paragraphs("LICENSE-not-shipped.txt").isEmpty());
}

TEST(Acknowledgements, CreditWhatThisBuildShips) {
    const std::vector<AcknowledgementSection> sections = acknowledgementSections();
    ASSERT_EQ(sections.size(), 2u) << "no models ship, so no Models section";
    EXPECT_EQ(sections[0].title, "Libraries");
    EXPECT_EQ(sections[1].title, "Tab player");

    std::set<QString> names;
    for (const AcknowledgementSection& section : sections)
        for (const Acknowledgement& item : *section.items) {
            SCOPED_TRACE(item.name.toStdString());
            // insert() reports false in `second` when the name is already in the set. Rows are
            // looked up by name alone, so two rows with one name could not be told apart.
            EXPECT_TRUE(names.insert(item.name).second) << "names identify the rows";
            EXPECT_FALSE(item.use.isEmpty());
            EXPECT_FALSE(item.license.isEmpty());
            EXPECT_FALSE(item.copyright.isEmpty());
            EXPECT_TRUE(item.source.isValid() && item.source.scheme() == "https");
            EXPECT_FALSE(item.texts.isEmpty());
            // Addresses are compared, not contents: named() has to return the very element that
            // the section's list holds, not a copy of it.
            EXPECT_EQ(Acknowledgement::named(item.name), &item);
        }
    for (const char* linked : {"Qt 6", "FFmpeg", "libsndfile", "PortAudio", "JACK", "Rubber Band", "FFTW", "ONNX Runtime",
                               "JSON for Modern C++", "libsecret", "ICU", "Lucide", "alphaTab", "Bravura"})
        EXPECT_TRUE(names.count(QString::fromUtf8(linked))) << linked;

    const Acknowledgement* onnx = Acknowledgement::named("ONNX Runtime");
    ASSERT_NE(onnx, nullptr);
    EXPECT_EQ(onnx->use, "Runs the models on your computer");
    EXPECT_EQ(onnx->texts, (QStringList{"LICENSE-onnxruntime.txt", "NOTICES-onnxruntime.txt"}));
    // `changes` is optional, and comparing it with a text succeeds only when it holds a value.
    // Bravura's must be absent altogether, as an empty text would not equal nullopt.
    EXPECT_EQ(Acknowledgement::named("alphaTab")->changes,
              "Harmolade uses alphaTab 1.8.4. Its source code is at the link below.");
    EXPECT_EQ(Acknowledgement::named("Bravura")->changes, std::nullopt);
    // A name without a row gives null, so a caller that can't be sure of the name has to check the
    // pointer.
    EXPECT_EQ(Acknowledgement::named("Beat This!"), nullptr);
}

TEST(Acknowledgements, EveryListedTextShipsAsUtf8) {
    for (const AcknowledgementSection& section : acknowledgementSections())
        for (const Acknowledgement& item : *section.items)
            for (const QString& text : item.texts) {
                SCOPED_TRACE(text.toStdString());
                // The name is appended directly, so resourceFolder has to bring its own trailing
                // separator.
                QFile file(QString::fromLatin1(LicenseText::resourceFolder) + text);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                QStringDecoder decoder(QStringDecoder::Utf8);
                // decode() returns a proxy that does its work when converted to QString. The
                // explicit type is therefore needed: with `auto`, hasError() would be asked before
                // any byte had been decoded.
                const QString decoded = decoder.decode(file.readAll());
                EXPECT_FALSE(decoder.hasError());
                EXPECT_FALSE(LicenseText::paragraphs(text).isEmpty());
            }
}

namespace {

// What a program prints, or nothing when it cannot run or fails.
std::optional<QString> outputOf(const QString& program, const QStringList& arguments) {
    // waitForFinished() returns false both when the program could not start and when it runs past
    // 60 seconds; in the second case the QProcess destructor kills it. A crash or a non-zero exit
    // code also gives nullopt, so a caller can tell failure from a program that printed nothing.
    // Standard error is not part of the result.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The libraries a binary names as NEEDED (its direct links).
QStringList neededBy(const QString& binary) {
    QStringList names;
    // From a line such as "(NEEDED)  Shared library: [libjack.so.0]" the group takes what stands
    // between the square brackets, "libjack.so.0".
    static const QRegularExpression needed(QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
    // If readelf fails, the empty string matches nothing and the list comes back empty, which the
    // calling test treats as a failure.
    for (const auto& match : needed.globalMatch(outputOf(QStringLiteral("readelf"), {"-d", "--wide", binary}).value_or(QString())))
        names << match.captured(1);
    return names;
}

// Where the dynamic loader finds each library the binary loads, by name.
QHash<QString, QString> loadedBy(const QString& binary) {
    QHash<QString, QString> paths;
    // For "libjack.so.0 => /lib/libjack.so.0 (0x7f00)" the groups are the name and the path up to
    // the next space. The path must begin with a slash, so "=> not found" and lines without an
    // arrow leave no entry. MultilineOption lets ^ match at the start of each line, not just of
    // the whole output.
    static const QRegularExpression line(QStringLiteral(R"(^\s*(\S+) => (/\S+))"), QRegularExpression::MultilineOption);
    for (const auto& match : line.globalMatch(outputOf(QStringLiteral("ldd"), {binary}).value_or(QString())))
        paths.insert(match.captured(1), match.captured(2));
    return paths;
}

// The Debian package that installed a file (with or without the merged "/usr" in its path).
std::optional<QString> debianPackageOf(const QString& path) {
    // dpkg knows a file by the path its package lists, which may differ from the loader's by
    // "/usr" or by a symbolic link. For /lib/libz.so.1 linking to /usr/lib/libz.so.1.3 the
    // candidates are these two, then /usr/lib/libz.so.1 and /lib/libz.so.1.3.
    QStringList candidates = {path, QFileInfo(path).canonicalFilePath()};
    // The loop walks a copy, since appending to the list being iterated would invalidate its
    // iterators. mid(4) drops the four characters of "/usr" and keeps the slash after them.
    for (const QString& candidate : QStringList(candidates))
        candidates << (candidate.startsWith(QLatin1String("/usr/")) ? candidate.mid(4) : QStringLiteral("/usr") + candidate);
    for (const QString& candidate : candidates) {
        const auto owner = outputOf(QStringLiteral("dpkg"), {"-S", candidate});
        if (!owner) continue;
        // dpkg answers in the form "libjack0:amd64: /usr/lib/libjack.so.0". Cutting at the first
        // ": " leaves "libjack0:amd64", and cutting that at the colon leaves "libjack0", without
        // the architecture.
        const QString package = owner->section(QStringLiteral(": "), 0, 0).section(u':', 0, 0).trimmed();
        // A comma means that several packages share the path, as they do a directory. That names
        // no single owner, so the next candidate is tried.
        if (!package.isEmpty() && !package.contains(u',')) return package;
    }
    return std::nullopt;
}

bool isCRuntime(const QString& name) {
    // Names are compared by prefix so that version suffixes don't matter: "libm.so" matches
    // "libm.so.6". The ".so" keeps "libmp3lame.so.0" from matching as well. The loader's entry has
    // none because its name goes on with the architecture, as in "ld-linux-x86-64.so.2".
    for (const char* runtime : {"libc.so", "libm.so", "libstdc++.so", "libgcc_s.so", "ld-linux", "libpthread.so",
                                "libdl.so", "librt.so"})
        if (name.startsWith(QLatin1String(runtime))) return true;
    return false;
}

}  // namespace

// Each library the application or its sync engine links (other than the C and C++ runtime) has a row
// whose licence text holds the library's Debian copyright file; ONNX Runtime, which no Debian package
// installs, has its own row.
TEST(Acknowledgements, EveryLibraryTheBuildLinksHasARow) {
    // Asking for the version is a cheap way to learn whether a tool can run at all. Without this
    // check a machine lacking the tools would report missing rows instead of a skipped test.
    if (!outputOf(QStringLiteral("readelf"), {"--version"}) || !outputOf(QStringLiteral("dpkg"), {"--version"}))
        HARMOLADE_SKIP_WITHOUT_TOOL("needs readelf (binutils) and dpkg");
    // The texts are kept as raw bytes, undecoded, so the search further down compares them byte
    // for byte with the installed files.
    QList<QByteArray> shipped;
    for (const AcknowledgementSection& section : acknowledgementSections())
        for (const Acknowledgement& item : *section.items)
            for (const QString& text : item.texts) {
                QFile file(QString::fromLatin1(LicenseText::resourceFolder) + text);
                if (file.open(QIODevice::ReadOnly)) shipped << file.readAll();
            }

    for (const QString& binary : {QStringLiteral(HARMOLADE_EXECUTABLE), QStringLiteral(HARMOLADE_SYNC_LIBRARY)}) {
        SCOPED_TRACE(binary.toStdString());
        const QStringList needed = neededBy(binary);
        ASSERT_FALSE(needed.isEmpty());
        const QHash<QString, QString> paths = loadedBy(binary);
        for (const QString& name : needed) {
            SCOPED_TRACE(name.toStdString());
            if (isCRuntime(name) || name.startsWith(QLatin1String("libharmolade_sync."))) continue;  // read itself
            if (name.startsWith(QLatin1String("libonnxruntime.so"))) {
                EXPECT_NE(Acknowledgement::named(QStringLiteral("ONNX Runtime")), nullptr);
                continue;
            }
            const std::optional<QString> package = debianPackageOf(paths.value(name));
            if (!package) {
                // ADD_FAILURE records the failure without ending the test, so the libraries after
                // this one are still checked in the same run.
                ADD_FAILURE() << "no Debian package installed it, and no row names it";
                continue;
            }
            QFile copyright(QStringLiteral("/usr/share/doc/%1/copyright").arg(*package));
            ASSERT_TRUE(copyright.open(QIODevice::ReadOnly)) << package->toStdString();
            const QByteArray notice = copyright.readAll();
            EXPECT_TRUE(std::any_of(shipped.begin(), shipped.end(), [&](const QByteArray& text) { return text.contains(notice); }))
                << "no row's licence text is the copyright file of " << package->toStdString()
                << " (add it to tools/refresh-licences.sh and a row)";
        }
    }
}

namespace {

bool waitUntilLoaded(const LicensePage& page) {
    // qWaitFor() keeps the event loop running between checks. A plain sleep would not do, because
    // the page takes in its texts through the main thread's events. It gives up and returns false
    // after its default time limit.
    return QTest::qWaitFor([&] { return page.loaded(); });
}

}  // namespace

TEST(LicensePage, ShowsEveryTextsParagraphsInOrder) {
    const Acknowledgement& onnx = *Acknowledgement::named("ONNX Runtime");
    LicensePage page(onnx, &LicenseText::paragraphs);
    // Building a page reads nothing; the paragraphs come only after load().
    EXPECT_TRUE(page.paragraphs().isEmpty());
    page.load();
    ASSERT_TRUE(waitUntilLoaded(page));
    EXPECT_EQ(page.paragraphs(),
              LicenseText::paragraphs("LICENSE-onnxruntime.txt") + LicenseText::paragraphs("NOTICES-onnxruntime.txt"));
    EXPECT_EQ(page.paragraphs().front(), "MIT License");
    EXPECT_EQ(page.credit(), "");
    EXPECT_EQ(page.copyright(), onnx.copyright);
}

TEST(LicensePage, TextsThatCannotBeReadLeaveThePageWithoutParagraphs) {
    Acknowledgement item = *Acknowledgement::named("Bravura");
    // `item` is a copy, so the shared Bravura row keeps its own texts. The page must still become
    // loaded: that state says the reading has ended, not that it found anything.
    item.texts = {"LICENSE-missing.txt", "LICENSE-also-missing.txt"};
    LicensePage page(item, &LicenseText::paragraphs);
    page.load();
    ASSERT_TRUE(waitUntilLoaded(page));
    EXPECT_TRUE(page.paragraphs().isEmpty());
    EXPECT_EQ(page.name(), "Bravura");
}

TEST(LicensePage, ReadsOffTheMainThreadAndDropsTheResultOfAClosedPage) {
    // The semaphore starts with no permits, so each read blocks in acquire() until the test lets
    // it go on. This makes the order certain rather than a matter of timing: the page is gone
    // before the first read can finish.
    QSemaphore release;
    std::atomic<int> reads = 0;
    const LicensePage::Reader slowReader = [&](const QString& text) {
        release.acquire();
        ++reads;
        return QStringList{text};
    };
    auto page = std::make_unique<LicensePage>(*Acknowledgement::named("alphaTab"), slowReader);
    page->load();
    EXPECT_FALSE(page->loaded()) << "loading does not wait for the texts";

    page.reset();  // the page closes while its texts are being read
    // One permit for each of the component's two texts. With fewer, a read would stay blocked and
    // the wait below would run out.
    release.release(2);
    // The reader holds references to `release` and `reads`, which live on this stack, so the pool
    // has to be finished before the test returns.
    ASSERT_TRUE(longWorkPool().waitForDone(5000));
    // A result that the worker queued for the main thread is delivered here, after the page's
    // destruction, so one that still reached for the page would do so inside this test.
    QCoreApplication::processEvents();
    EXPECT_EQ(reads.load(), 2) << "the read ran to its end";
}

TEST(LicensePage, OpensTheSourceAddressThroughTheUrlOpener) {
    LicensePage page(*Acknowledgement::named("FFTW"), &LicenseText::paragraphs);
    test::RecordingUrlOpener opener;
    // The opener has to be in place before openSource(), which then hands it the address; the
    // recorder keeps it in `opened` for the comparison.
    page.setUrlOpener(&opener);
    page.openSource();
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl("https://www.fftw.org/download.html")});
}

TEST(AcknowledgementsView, ListsTheComponentsAndOpensTheirPages) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Harmolade.Shell
Window {
    width: 600; height: 700
    AcknowledgementsView { objectName: "view"; anchors.fill: parent }
}
)",
                      QUrl("qrc:/tests/Window.qml"));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    test::RecordingUrlOpener opener;
    // Set on the view before any row is chosen, so that the page made later passes its source
    // address to the recorder.
    window->findChild<QQuickItem*>("view")->setProperty("urlOpener", QVariant::fromValue<QObject*>(&opener));
    auto* list = window->findChild<QQuickItem*>("acknowledgements");
    ASSERT_NE(list, nullptr);
    // One list shows both sections, so its count is the sum of their rows; section headings are
    // not counted.
    EXPECT_EQ(list->property("count").toInt(),
              static_cast<int>(Acknowledgement::libraries().size() + Acknowledgement::tabPlayer().size()));
    EXPECT_EQ(list->property("title").toString(), "Acknowledgements");

    // Choosing the first row shows Qt's page with its texts.
    QQuickItem* firstRow = nullptr;
    // The row's item may not exist yet when the window is first exposed, so the test asks again
    // until it does.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, firstRow), Q_ARG(int, 0));
        return firstRow != nullptr;
    }));
    const QPointF centre = firstRow->mapToScene(QPointF(firstRow->width() / 2, firstRow->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());

    LicensePage* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        page = window->findChild<LicensePage*>();
        return page && page->loaded();
    }));
    EXPECT_EQ(page->name(), "Qt 6");
    EXPECT_EQ(page->paragraphs(), LicenseText::paragraphs("LICENSE-qt6-base.txt") +
                                      LicenseText::paragraphs("LICENSE-qt6-declarative.txt") +
                                      LicenseText::paragraphs("LICENSE-qt6-svg.txt") +
                                      LicenseText::paragraphs("LICENSE-qt6-webchannel.txt"));

    // Its source link goes through the application's opener, once the page has slid in.
    auto* stack = window->findChild<QQuickItem*>("stack");
    // While the stack is busy the page is still moving, and a position taken from mapToScene()
    // would be out of date by the time of the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stack->property("busy").toBool(); }));
    auto* source = window->findChild<QQuickItem*>("sourceCode");
    ASSERT_NE(source, nullptr);
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier,
                      source->mapToScene(QPointF(source->width() / 2, source->height() / 2)).toPoint());
    EXPECT_EQ(opener.opened, QList<QUrl>{Acknowledgement::named("Qt 6")->source});

    // Going back closes the page.
    QPointer<LicensePage> closing(page);
    auto* back = window->findChild<QQuickItem*>("back");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isVisible());
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier,
                      back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stack->property("busy").toBool(); }));
    // The end of the transition doesn't prove that the page has been deleted, so its destruction
    // is waited for separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }));
    EXPECT_FALSE(back->isVisible());
}

// Typed settings: values read back from the file, foreign or broken entries, change signals.

#include <memory>

#include <gtest/gtest.h>

#include "app/shell/Settings.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Several defaults differ from the blank value of their type (true, 7, 1.0, "none"), so a test can
// tell a fallback to the key's default from a value that merely came out empty.
const SettingKey<bool> kFlag{"test.flag", false};
const SettingKey<bool> kFlagOn{"test.flagOn", true};
const SettingKey<int> kCount{"test.count", 7};
const SettingKey<qint64> kBig{"test.big", 0};
const SettingKey<double> kRate{"test.rate", 1.0};
const SettingKey<QString> kName{"test.name", QStringLiteral("none")};
const SettingKey<std::string> kWord{"test.word", "none"};
const SettingKey<QByteArray> kBytes{"test.bytes", {}};
const SettingKey<QStringList> kList{"test.list", {QStringLiteral("default")}};
const SettingKey<QVariantMap> kMap{"test.map", {}};

class SettingsTest : public ::testing::Test {
protected:
    QString file() const { return QString::fromStdString((folder / "Harmolade.conf").string()); }
    // A settings file written by hand, as an earlier run (or another program) left it. Each is a new
    // file, so nothing comes from what this process already read or wrote.
    std::unique_ptr<Settings> openWith(const std::string& contents) {
        // The counter goes up before its use, so a test's files are earlier-1.conf, earlier-2.conf
        // and so on.
        const auto path = folder / ("earlier-" + std::to_string(++opened) + ".conf");
        // The section header is added here, so callers pass only the key lines. Text taken from a
        // whole settings file must lose its own header first.
        writeFile(path, "[General]\n" + contents);
        return std::make_unique<Settings>(QString::fromStdString(path.string()));
    }
    int opened = 0;

    TemporaryFolder folder;
};

TEST_F(SettingsTest, MissingKeysGiveTheirDefaults) {
    Settings settings(file());
    EXPECT_FALSE(settings.value(kFlag));
    EXPECT_TRUE(settings.value(kFlagOn));
    EXPECT_EQ(settings.value(kCount), 7);
    EXPECT_EQ(settings.value(kName), QStringLiteral("none"));
    EXPECT_EQ(settings.value(kList), QStringList{QStringLiteral("default")});
    EXPECT_FALSE(settings.stored(kCount).has_value());
    EXPECT_FALSE(settings.contains(kCount));
}

TEST_F(SettingsTest, ValuesWrittenByAnEarlierRunKeepTheirTypes) {
    // Everything below as QSettings writes it to the file.
    auto settings = openWith(
        "test.flag=true\n"
        "test.flagOn=false\n"
        "test.count=-12\n"
        "test.big=8589934592\n"
        "test.rate=0.75\n"
        "test.name=\"a, b\"\n"
        "test.word=caf\\xe9\n"
        "test.bytes=@ByteArray(\\x1\\xff)\n"
        "test.list=x, \"y, z\"\n"
        "test.map=@Variant(\\0\\0\\0\\b\\0\\0\\0\\x1\\0\\0\\0\\x2\\0k\\0\\0\\0\\n\\0\\0\\0\\x2\\0v)\n");
    EXPECT_TRUE(settings->value(kFlag));
    EXPECT_FALSE(settings->value(kFlagOn));
    EXPECT_EQ(settings->value(kCount), -12);
    // 8589934592 is 2 to the power of 33, so a detour through a 32-bit integer would lose it.
    EXPECT_EQ(settings->value(kBig), 8589934592LL);
    EXPECT_DOUBLE_EQ(settings->value(kRate), 0.75);
    EXPECT_EQ(settings->value(kName), QStringLiteral("a, b"));
    // The file's \xe9 stands for one character, U+00E9. A std::string setting hands it out as
    // UTF-8, which takes the two bytes c3 a9.
    EXPECT_EQ(settings->value(kWord), "caf\xc3\xa9");
    EXPECT_EQ(settings->value(kBytes), QByteArray("\x01\xff", 2));
    EXPECT_EQ(settings->value(kList), (QStringList{QStringLiteral("x"), QStringLiteral("y, z")}));
    EXPECT_EQ(settings->value(kMap), (QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}));
}

TEST_F(SettingsTest, EntriesOfAnotherTypeReadAsTheDefault) {
    auto settings = openWith(
        "test.flag=yes\n"
        "test.flagOn=1\n"
        "test.count=seven\n"
        "test.big=12x\n"
        "test.rate=nan\n"
        "test.name=@ByteArray(abc)\n"
        "test.map=plain text\n");
    EXPECT_FALSE(settings->value(kFlag));
    EXPECT_TRUE(settings->value(kFlagOn));
    EXPECT_EQ(settings->value(kCount), 7);
    EXPECT_EQ(settings->value(kBig), 0);
    // Number parsers commonly accept "nan", yet the setting must give its default of 1.0.
    EXPECT_DOUBLE_EQ(settings->value(kRate), 1.0);
    EXPECT_EQ(settings->value(kName), QStringLiteral("none"));
    EXPECT_TRUE(settings->value(kMap).isEmpty());
    // The two questions differ: contains() is true because an entry exists, while stored() is
    // empty because "seven" can't be read as an integer.
    EXPECT_TRUE(settings->contains(kCount));
    EXPECT_FALSE(settings->stored(kCount).has_value());
}

TEST_F(SettingsTest, AnIntegerTooLargeForItsKeyReadsAsTheDefault) {
    auto settings = openWith("test.count=8589934592\n");
    // Cut down to 32 bits the number would be 0, so 7 shows that the range is checked before the
    // value is narrowed.
    EXPECT_EQ(settings->value(kCount), 7);
}

TEST_F(SettingsTest, ShortListsSurviveTheFile) {
    // The file keeps an empty list and a one-item list in forms of their own.
    {
        Settings settings(file());
        settings.setValue(kList, QStringList{});
        settings.setValue(SettingKey<QStringList>{"test.one", {}}, QStringList{QStringLiteral("only")});
        settings.sync();
    }
    const std::string written = readFile(folder / "Harmolade.conf");
    // The text from after the first line break is reused, since openWith() writes a [General] line
    // of its own.
    auto reread = openWith(written.substr(written.find('\n') + 1));
    // The key's default is a list with one entry, so an empty result means the empty list itself
    // was stored and read back.
    EXPECT_EQ(reread->value(kList), QStringList{});
    EXPECT_EQ(reread->value(SettingKey<QStringList>{"test.one", {}}), QStringList{QStringLiteral("only")});
}

TEST_F(SettingsTest, WrittenValuesReachTheFile) {
    {
        Settings settings(file());
        settings.setValue(kFlag, true);
        settings.setValue(kRate, 2.5);
        settings.setValue(kWord, std::string("tab\xe2\x80\x99s"));
    }
    // There is no sync() call in this test: the values must have reached the file by the time the
    // settings object is destroyed at the end of the block.
    const std::string written = readFile(folder / "Harmolade.conf");
    auto reread = openWith(written.substr(written.find('\n') + 1));
    EXPECT_TRUE(reread->value(kFlag));
    EXPECT_DOUBLE_EQ(reread->value(kRate), 2.5);
    EXPECT_EQ(reread->value(kWord), "tab\xe2\x80\x99s");
}

TEST_F(SettingsTest, ChangesAreSignalledOnceAndOnlyForRealChanges) {
    Settings settings(file());
    QStringList changed;
    QObject::connect(&settings, &Settings::changed, [&](const QString& key) { changed << key; });

    settings.setValue(kFlag, true);
    settings.setValue(kFlag, true);   // same value
    settings.setValue(kCount, 7);     // the default, but not stored before: a change
    settings.remove(kName);           // not stored: nothing
    settings.remove(kFlag);
    // Five calls give three signals. Setting the same flag again and removing a name that was
    // never stored are silent, while storing 7 for the count signals even though the value read
    // stays the same.
    EXPECT_EQ(changed, (QStringList{QStringLiteral("test.flag"), QStringLiteral("test.count"), QStringLiteral("test.flag")}));
}

TEST_F(SettingsTest, OnChangeHandsTheNewValueForItsKeyOnly) {
    Settings settings(file());
    std::vector<bool> seen;
    auto context = std::make_unique<QObject>();
    settings.onChange(kFlagOn, context.get(), [&](bool on) { seen.push_back(on); });

    settings.setValue(kFlagOn, false);
    settings.setValue(kCount, 3);
    // Removing the entry changes what is read from false back to the default true, so the callback
    // gets true. The write after the context is gone must not add a third value.
    settings.remove(kFlagOn);  // back to the default
    context.reset();
    settings.setValue(kFlagOn, false);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

}  // namespace

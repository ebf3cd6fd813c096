// Typed settings: values read back from the file, foreign or broken entries, change signals.

#include <memory>

#include <gtest/gtest.h>

#include "app/shell/Settings.h"
#include "tests/support/TestEnvironment.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

const SettingKey<bool> flag{"test.flag", false};
const SettingKey<bool> flagOn{"test.flagOn", true};
const SettingKey<int> count{"test.count", 7};
const SettingKey<qint64> big{"test.big", 0};
const SettingKey<double> rate{"test.rate", 1.0};
const SettingKey<QString> name{"test.name", QStringLiteral("none")};
const SettingKey<std::string> word{"test.word", "none"};
const SettingKey<QByteArray> bytes{"test.bytes", {}};
const SettingKey<QStringList> list{"test.list", {QStringLiteral("default")}};
const SettingKey<QVariantMap> map{"test.map", {}};

class SettingsTest : public ::testing::Test {
protected:
    QString file() const { return QString::fromStdString((folder / "Harmolade.conf").string()); }
    // A settings file written by hand, as an earlier run (or another program) left it. Each is a new
    // file, so nothing comes from what this process already read or wrote.
    std::unique_ptr<Settings> openWith(const std::string& contents) {
        const auto path = folder / ("earlier-" + std::to_string(++opened) + ".conf");
        writeFile(path, "[General]\n" + contents);
        return std::make_unique<Settings>(QString::fromStdString(path.string()));
    }
    int opened = 0;

    TemporaryFolder folder;
};

TEST_F(SettingsTest, MissingKeysGiveTheirDefaults) {
    Settings settings(file());
    EXPECT_FALSE(settings.value(flag));
    EXPECT_TRUE(settings.value(flagOn));
    EXPECT_EQ(settings.value(count), 7);
    EXPECT_EQ(settings.value(name), QStringLiteral("none"));
    EXPECT_EQ(settings.value(list), QStringList{QStringLiteral("default")});
    EXPECT_FALSE(settings.stored(count).has_value());
    EXPECT_FALSE(settings.contains(count));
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
    EXPECT_TRUE(settings->value(flag));
    EXPECT_FALSE(settings->value(flagOn));
    EXPECT_EQ(settings->value(count), -12);
    EXPECT_EQ(settings->value(big), 8589934592LL);
    EXPECT_DOUBLE_EQ(settings->value(rate), 0.75);
    EXPECT_EQ(settings->value(name), QStringLiteral("a, b"));
    EXPECT_EQ(settings->value(word), "caf\xc3\xa9");
    EXPECT_EQ(settings->value(bytes), QByteArray("\x01\xff", 2));
    EXPECT_EQ(settings->value(list), (QStringList{QStringLiteral("x"), QStringLiteral("y, z")}));
    EXPECT_EQ(settings->value(map), (QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}));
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
    EXPECT_FALSE(settings->value(flag));
    EXPECT_TRUE(settings->value(flagOn));
    EXPECT_EQ(settings->value(count), 7);
    EXPECT_EQ(settings->value(big), 0);
    EXPECT_DOUBLE_EQ(settings->value(rate), 1.0);
    EXPECT_EQ(settings->value(name), QStringLiteral("none"));
    EXPECT_TRUE(settings->value(map).isEmpty());
    EXPECT_TRUE(settings->contains(count));
    EXPECT_FALSE(settings->stored(count).has_value());
}

TEST_F(SettingsTest, AnIntegerTooLargeForItsKeyReadsAsTheDefault) {
    auto settings = openWith("test.count=8589934592\n");
    EXPECT_EQ(settings->value(count), 7);
}

TEST_F(SettingsTest, ShortListsSurviveTheFile) {
    // The file keeps an empty list and a one-item list in forms of their own.
    {
        Settings settings(file());
        settings.setValue(list, QStringList{});
        settings.setValue(SettingKey<QStringList>{"test.one", {}}, QStringList{QStringLiteral("only")});
        settings.sync();
    }
    const std::string written = readFile(folder / "Harmolade.conf");
    auto reread = openWith(written.substr(written.find('\n') + 1));
    EXPECT_EQ(reread->value(list), QStringList{});
    EXPECT_EQ(reread->value(SettingKey<QStringList>{"test.one", {}}), QStringList{QStringLiteral("only")});
}

TEST_F(SettingsTest, WrittenValuesReachTheFile) {
    {
        Settings settings(file());
        settings.setValue(flag, true);
        settings.setValue(rate, 2.5);
        settings.setValue(word, std::string("tab\xe2\x80\x99s"));
    }
    const std::string written = readFile(folder / "Harmolade.conf");
    auto reread = openWith(written.substr(written.find('\n') + 1));
    EXPECT_TRUE(reread->value(flag));
    EXPECT_DOUBLE_EQ(reread->value(rate), 2.5);
    EXPECT_EQ(reread->value(word), "tab\xe2\x80\x99s");
}

TEST_F(SettingsTest, ChangesAreSignalledOnceAndOnlyForRealChanges) {
    Settings settings(file());
    QStringList changed;
    QObject::connect(&settings, &Settings::changed, [&](const QString& key) { changed << key; });

    settings.setValue(flag, true);
    settings.setValue(flag, true);   // same value
    settings.setValue(count, 7);     // the default, but not stored before: a change
    settings.remove(name);           // not stored: nothing
    settings.remove(flag);
    EXPECT_EQ(changed, (QStringList{QStringLiteral("test.flag"), QStringLiteral("test.count"), QStringLiteral("test.flag")}));
}

TEST_F(SettingsTest, OnChangeHandsTheNewValueForItsKeyOnly) {
    Settings settings(file());
    std::vector<bool> seen;
    auto context = std::make_unique<QObject>();
    settings.onChange(flagOn, context.get(), [&](bool on) { seen.push_back(on); });

    settings.setValue(flagOn, false);
    settings.setValue(count, 3);
    settings.remove(flagOn);  // back to the default
    context.reset();
    settings.setValue(flagOn, false);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

}  // namespace

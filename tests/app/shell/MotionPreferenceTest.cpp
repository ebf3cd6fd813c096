// The desktop's reduce-motion setting: GNOME's enable-animations, read from schemas each test
// compiles, with values in memory; without the schema or the key, motion is never reduced.

// GLib names struct members "signals", which Qt defines as a macro: GIO is read without it, also where
// Qt's headers came first (a unity build).
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#pragma pop_macro("signals")

#include <string>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "app/shell/MotionPreference.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitUntil.h"

using namespace harmolade;
using namespace harmolade::test;

namespace {

// Compiles a schema with the given id holding one boolean key (default true) into `folder`.
void compileSchema(const TemporaryFolder& folder, const std::string& id, const std::string& key) {
    writeFile(folder / (id + ".gschema.xml"),
              "<schemalist><schema id=\"" + id + "\" path=\"/" + id + "/\">"
              "<key name=\"" + key + "\" type=\"b\"><default>true</default></key>"
              "</schema></schemalist>");
    runProgram({"glib-compile-schemas", folder.path().string()});
}

struct Backend {
    GSettingsBackend* backend = g_memory_settings_backend_new();
    ~Backend() { g_object_unref(backend); }
};

TEST(MotionPreference, FollowsEnableAnimations) {
    TemporaryFolder schemas;
    compileSchema(schemas, MotionPreference::schemaID, MotionPreference::keyName);
    Backend memory;
    MotionPreference preference(schemas.path(), memory.backend);
    EXPECT_FALSE(preference.reduceMotion()) << "animations are on by default";

    // Another writer on the same store, as the desktop's settings panel would be.
    GSettingsSchemaSource* source =
        g_settings_schema_source_new_from_directory(schemas.path().c_str(), nullptr, TRUE, nullptr);
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, MotionPreference::schemaID, FALSE);
    GSettings* panel = g_settings_new_full(schema, memory.backend, nullptr);
    QSignalSpy changed(&preference, &MotionPreference::reduceMotionChanged);

    g_settings_set_boolean(panel, MotionPreference::keyName, FALSE);
    EXPECT_TRUE(waitUntil([&] { return preference.reduceMotion(); }, std::chrono::seconds(5)));
    EXPECT_EQ(changed.count(), 1);
    g_settings_set_boolean(panel, MotionPreference::keyName, TRUE);
    EXPECT_TRUE(waitUntil([&] { return !preference.reduceMotion(); }, std::chrono::seconds(5)));
    EXPECT_EQ(changed.count(), 2);

    g_object_unref(panel);
    g_settings_schema_unref(schema);
    g_settings_schema_source_unref(source);
}

TEST(MotionPreference, WithoutTheSchemaOrItsKeyMotionStays) {
    Backend memory;
    TemporaryFolder otherSchema;
    compileSchema(otherSchema, "org.example.other", MotionPreference::keyName);
    EXPECT_FALSE(MotionPreference(otherSchema.path(), memory.backend).reduceMotion());

    TemporaryFolder otherKey;
    compileSchema(otherKey, MotionPreference::schemaID, "something-else");
    EXPECT_FALSE(MotionPreference(otherKey.path(), memory.backend).reduceMotion());

    TemporaryFolder empty;
    EXPECT_FALSE(MotionPreference(empty.path(), memory.backend).reduceMotion());
}

}  // namespace

// GLib names struct members "signals", which Qt defines as a macro: GIO is read without it, also where
// Qt's headers came first (precompiled).
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "app/shell/MotionPreference.h"

namespace harmolade {

MotionPreference::MotionPreference(QObject* parent) : QObject(parent) {
    watch(g_settings_schema_source_get_default(), nullptr);
}

MotionPreference::MotionPreference(const std::filesystem::path& schemaFolder, GSettingsBackend* backend,
                                   QObject* parent)
    : QObject(parent) {
    // With no parent source, the lookup sees only the schemas in this folder. This source is ours
    // to release, unlike the default one, which GLib owns.
    GSettingsSchemaSource* source =
        g_settings_schema_source_new_from_directory(schemaFolder.c_str(), nullptr, TRUE, nullptr);
    watch(source, backend);
    if (source) g_settings_schema_source_unref(source);
}

MotionPreference::~MotionPreference() {
    if (!settings_) return;
    // Disconnected first, so that a settings object still referenced elsewhere cannot call into
    // this one after it is gone.
    g_signal_handler_disconnect(settings_, handler_);
    g_object_unref(settings_);
}

void MotionPreference::watch(void* schemaSource, GSettingsBackend* backend) {
    auto* source = static_cast<GSettingsSchemaSource*>(schemaSource);
    if (!source) return;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaID, TRUE);
    if (!schema) return;
    // GLib aborts the process when a key missing from the schema is read, so settings_ is made
    // only once the key is known to exist.
    const bool hasKey = g_settings_schema_has_key(schema, keyName);
    if (hasKey) settings_ = g_settings_new_full(schema, backend, nullptr);
    g_settings_schema_unref(schema);
    if (!settings_) return;

    const auto changed = +[](GSettings*, gchar*, gpointer self) { static_cast<MotionPreference*>(self)->read(); };
    handler_ = g_signal_connect(settings_, "changed::enable-animations", G_CALLBACK(changed), this);
    // Read after connecting: GSettings promises change signals only for a key that has been read
    // while a handler was connected.
    read();
}

void MotionPreference::read() {
    const bool reduce = !g_settings_get_boolean(settings_, keyName);
    // Only a real change is announced.
    if (reduce == reduce_) return;
    reduce_ = reduce;
    emit reduceMotionChanged();
}

}  // namespace harmolade

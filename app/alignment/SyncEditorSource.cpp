/*
 * Gives each source its raw value, title, audio file and colour, keeping no state between calls.
 * The raw value is the shared key: fromRawValue inverts it by trying every source in kAll, and
 * color looks the stem palette up by it, so changing one of these strings changes both.
 */
#include "app/alignment/SyncEditorSource.h"

#include <QCoreApplication>

#include "app/shell/Theme.h"

namespace harmolade::syncEditorSource {

QString rawValue(SyncEditorSource source) {
    switch (source) {
    case SyncEditorSource::mix: return QStringLiteral("mix");
    case SyncEditorSource::guitar: return QStringLiteral("guitar");
    case SyncEditorSource::bass: return QStringLiteral("bass");
    case SyncEditorSource::drums: return QStringLiteral("drums");
    }
    return {};
}

std::optional<SyncEditorSource> fromRawValue(QStringView raw) {
    for (SyncEditorSource source : kAll)
        if (raw == rawValue(source)) return source;
    return std::nullopt;
}

QString title(SyncEditorSource source) {
    switch (source) {
    // Qt's lupdate collects literal arguments of translate, so each title is spelled out in its
    // own call under the context "SyncEditor".
    case SyncEditorSource::mix: return QCoreApplication::translate("SyncEditor", "Whole song");
    case SyncEditorSource::guitar: return QCoreApplication::translate("SyncEditor", "Guitar");
    case SyncEditorSource::bass: return QCoreApplication::translate("SyncEditor", "Bass");
    case SyncEditorSource::drums: return QCoreApplication::translate("SyncEditor", "Drums");
    }
    return {};
}

std::vector<std::filesystem::path> files(SyncEditorSource source, const StemFiles& stems,
                                         const std::filesystem::path& recording) {
    const auto stem = [&stems](const char* name) -> std::optional<std::filesystem::path> {
        const auto it = stems.find(name);
        // An entry with an empty path counts as a missing stem, so an empty "guitar" still lets
        // "other" step in.
        if (it == stems.end() || it->second.empty()) return std::nullopt;
        return it->second;
    };
    std::optional<std::filesystem::path> file;
    switch (source) {
    case SyncEditorSource::mix:
        if (!recording.empty()) file = recording;
        break;
    case SyncEditorSource::guitar:
        file = stem("guitar");
        // With both stems present only "guitar" is used; the two are not combined.
        if (!file) file = stem("other");
        break;
    case SyncEditorSource::bass: file = stem("bass"); break;
    case SyncEditorSource::drums: file = stem("drums"); break;
    }
    if (!file) return {};
    return {*file};
}

QColor color(SyncEditorSource source, const Theme& theme) {
    // The mix returns before the lookup, so a palette entry called "mix" would have no effect.
    if (source == SyncEditorSource::mix) return theme.muted;
    const auto it = theme.stems.find(rawValue(source));
    return it != theme.stems.end() ? it->second : theme.muted;
}

}  // namespace harmolade::syncEditorSource

#pragma once
// Which audio the sync editor's strip shows: the whole recording or one stem group, with its title,
// its files and its colour. The raw values ("mix", "guitar", "bass", "drums") name it to the view.

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QString>
#include <QStringView>

namespace harmolade {

struct Theme;

enum class SyncEditorSource { mix, guitar, bass, drums };

namespace syncEditorSource {

using StemFiles = std::map<std::string, std::filesystem::path>;

// Every source, in the order the source menu lists them.
inline constexpr std::array<SyncEditorSource, 4> kAll = {SyncEditorSource::mix, SyncEditorSource::guitar,
                                                        SyncEditorSource::bass, SyncEditorSource::drums};

QString rawValue(SyncEditorSource source);
// None for any text but the four raw values.
std::optional<SyncEditorSource> fromRawValue(QStringView raw);
// "Whole song", "Guitar", "Bass", "Drums".
QString title(SyncEditorSource source);
// The recording for the mix; the stem of the same name for the others, the guitar falling back on
// "other" (where a song without a guitar stem keeps its guitar). Zero or one file.
std::vector<std::filesystem::path> files(SyncEditorSource source, const StemFiles& stems,
                                         const std::filesystem::path& recording);
// The muted colour for the mix; the stem colour of the raw value for the others (so the guitar keeps
// its colour when drawn from "other"), muted where the palette has none.
QColor color(SyncEditorSource source, const Theme& theme);

}  // namespace syncEditorSource
}  // namespace harmolade

#include "shared/sources/SourceStore.h"

#include "core/JsonCoding.h"

namespace harmolade {

SourceStore::SourceStore(QSettings& settings, QString secretService, QObject* parent)
    : QObject(parent), secretService_(std::move(secretService)) {
    // An unreadable list counts as empty.
    const QByteArray saved = settings.value(QStringLiteral("musicSources.accounts")).toByteArray();
    try {
        const auto list = json::parse(saved.toStdString());
        accountCount_ = list.is_array() ? static_cast<int>(list.size()) : 0;
    } catch (const json::JsonDecodeError&) {
        accountCount_ = 0;
    }
}

}  // namespace harmolade

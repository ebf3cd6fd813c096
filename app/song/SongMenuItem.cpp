/*
 * Builds the entries of a nested menu, turns them into maps a view can draw, and runs the one
 * chosen. The maps carry no action; a choice comes back as a path of indices, which is followed
 * through the same nesting to the entry in C++. Both directions depend on order, so the list given
 * to runMenuItem must match the one the view was drawn from.
 */
#include "app/song/SongMenuItem.h"

#include <utility>

#include <QVariantMap>

namespace harmolade {

namespace {

// The switch has no default, so a compiler can warn when a new kind is left out; a value outside
// the enum gives an empty string.
QString kindText(SongMenuItem::Kind kind) {
    switch (kind) {
        case SongMenuItem::Kind::button: return QStringLiteral("button");
        case SongMenuItem::Kind::toggle: return QStringLiteral("toggle");
        case SongMenuItem::Kind::picker: return QStringLiteral("picker");
        case SongMenuItem::Kind::choice: return QStringLiteral("choice");
        case SongMenuItem::Kind::label: return QStringLiteral("label");
        case SongMenuItem::Kind::submenu: return QStringLiteral("submenu");
    }
    return {};
}

}  // namespace

SongMenuItem SongMenuItem::button(QString title, QString symbol, std::function<void()> action, Role role) {
    SongMenuItem item;
    item.title = std::move(title);
    item.symbol = std::move(symbol);
    item.role = role;
    item.action = std::move(action);
    return item;
}

// `on` is the state when the entry is built. Choosing the entry just runs the action; a new check
// mark needs a newly built list.
SongMenuItem SongMenuItem::toggle(QString title, QString symbol, bool on, std::function<void()> action) {
    SongMenuItem item = button(std::move(title), std::move(symbol), std::move(action));
    item.kind = Kind::toggle;
    item.checked = on;
    return item;
}

SongMenuItem SongMenuItem::choice(QString title, bool chosen, std::function<void()> action) {
    SongMenuItem item = button(std::move(title), QString(), std::move(action));
    item.kind = Kind::choice;
    item.checked = chosen;
    return item;
}

SongMenuItem SongMenuItem::label(QString title, QString symbol) {
    SongMenuItem item = button(std::move(title), std::move(symbol), {});
    item.kind = Kind::label;
    return item;
}

SongMenuItem SongMenuItem::picker(QString title, std::vector<SongMenuItem> choices) {
    SongMenuItem item = button(std::move(title), QString(), {});
    item.kind = Kind::picker;
    item.children = std::move(choices);
    return item;
}

SongMenuItem SongMenuItem::submenu(QString title, QString symbol, std::vector<SongMenuItem> entries) {
    SongMenuItem item = button(std::move(title), std::move(symbol), {});
    item.kind = Kind::submenu;
    item.children = std::move(entries);
    return item;
}

// Recurses into the children in list order, so a map's position is the index runMenuItem expects.
// An entry without children gets an empty list, which ends the recursion.
QVariantList menuItemsForViews(const std::vector<SongMenuItem>& items) {
    QVariantList list;
    for (const SongMenuItem& item : items) {
        list.append(QVariantMap{
            {QStringLiteral("title"), item.title},
            {QStringLiteral("symbol"), item.symbol},
            {QStringLiteral("kind"), kindText(item.kind)},
            {QStringLiteral("role"),
             item.role == SongMenuItem::Role::destructive ? QStringLiteral("destructive") : QStringLiteral("normal")},
            {QStringLiteral("checked"), item.checked},
            {QStringLiteral("identifier"), item.identifier},
            {QStringLiteral("children"), menuItemsForViews(item.children)},
        });
    }
    return list;
}

// Path {2, 0} means the first child of the third entry. An empty path finds nothing and gives
// false, as does an entry built without an action, such as a label, picker or submenu.
bool runMenuItem(const std::vector<SongMenuItem>& items, const QVariantList& path) {
    const std::vector<SongMenuItem>* level = &items;
    const SongMenuItem* found = nullptr;
    for (const QVariant& step : path) {
        bool ok = false;
        const int index = step.toInt(&ok);
        if (!ok || index < 0 || index >= static_cast<int>(level->size())) return false;
        found = &(*level)[static_cast<std::size_t>(index)];
        level = &found->children;
    }
    if (!found || !found->action) return false;
    // The action may rebuild the list the item came from: run a copy.
    const auto action = found->action;
    // From here `found` and `level` may point into a list that is gone, so nothing after the call
    // may read them.
    action();
    return true;
}

}  // namespace harmolade

#pragma once
// One entry of a menu that a part of the song screen fills and the "More" menu draws: a button, a
// toggle, an inline picker with its choices, a plain label or a submenu. Parts build lists of these
// from their state; the menu runs `action` when the entry is chosen.

#include <functional>
#include <vector>

#include <QString>
#include <QVariantList>

namespace harmolade {

struct SongMenuItem {
    enum class Kind { button, toggle, picker, choice, label, submenu };
    enum class Role { normal, destructive };

    QString title;
    QString symbol;  // icon name; empty for none
    Kind kind = Kind::button;
    Role role = Role::normal;
    bool checked = false;  // toggles and choices
    QString identifier;    // what tells entries of one list apart where titles can repeat (a locale)
    std::function<void()> action;       // buttons, toggles and choices; none for labels
    std::vector<SongMenuItem> children;  // a picker's choices, a submenu's entries

    static SongMenuItem button(QString title, QString symbol, std::function<void()> action, Role role = Role::normal);
    static SongMenuItem toggle(QString title, QString symbol, bool on, std::function<void()> action);
    static SongMenuItem choice(QString title, bool chosen, std::function<void()> action);
    static SongMenuItem label(QString title, QString symbol);
    static SongMenuItem picker(QString title, std::vector<SongMenuItem> choices);
    static SongMenuItem submenu(QString title, QString symbol, std::vector<SongMenuItem> entries);
};

// The entries as maps for a QML menu: "title", "symbol", "kind" and "role" as text ("button",
// "destructive" …), "checked", "identifier", "children"; the actions stay in C++ and are run by path.
QVariantList menuItemsForViews(const std::vector<SongMenuItem>& items);
// Runs the action at `path` (indices into nested children); false when there is none there.
bool runMenuItem(const std::vector<SongMenuItem>& items, const QVariantList& path);

}  // namespace harmolade

/*
 * Turns the theme's JSON into typed colours and holds one Theme for the whole program. Decoding
 * checks the shape of the file, gathers the hex texts in the map that pageJSON() writes out, and
 * then converts them. decode() reports a bad file as an error, while current(), which loads
 * through loadOrStop(), ends the program on one.
 */
#include "app/shell/Theme.h"

#include <array>

#include <QFile>
#include <nlohmann/json.hpp>

namespace harmolade {

namespace {

const char kFileError[] = "App/Theme/theme.json is missing or malformed";
const char kTrickyDefault[] = "#EB4848";

// The shape of theme.json; a member missing or of another type is a malformed file.
struct File {
    std::string name;
    std::string colorScheme;
    std::map<std::string, std::string> colors;
    std::map<std::string, std::string> stems;
};

std::optional<File> parseFile(const QByteArray& json) {
    try {
        // at() throws for a missing member and get() for a wrong type; both exceptions end in the
        // catch below, like a syntax error.
        const auto j = nlohmann::json::parse(json.constData(), json.constData() + json.size());
        return File{j.at("name").get<std::string>(), j.at("colorScheme").get<std::string>(),
                    j.at("colors").get<std::map<std::string, std::string>>(),
                    j.at("stems").get<std::map<std::string, std::string>>()};
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

const Theme& Theme::current() {
    // Loaded on the first call and kept, so a later change of the file has no effect on a running
    // program.
    static const Theme theme = loadOrStop(QString::fromLatin1(resourcePath));
    return theme;
}

Theme Theme::loadOrStop(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) qFatal("%s", kFileError);
    Result<Theme> theme = decode(file.readAll());
    if (!theme) qFatal("%s", theme.error().message.c_str());
    return std::move(theme).value();
}

Result<Theme> Theme::decode(const QByteArray& json) {
    const std::optional<File> file = parseFile(json);
    if (!file) return makeError("Theme", kFileError);

    Theme theme;
    theme.name = QString::fromStdString(file->name);
    // Any value other than exactly "light" gives the dark scheme, without an error.
    theme.colorScheme = file->colorScheme == "light" ? ColorScheme::light : ColorScheme::dark;

    for (const auto& [name, text] : file->colors) theme.hex[QString::fromStdString(name)] = QString::fromStdString(text);
    std::map<QString, QString> stemTexts;
    for (const auto& [name, text] : file->stems) {
        stemTexts[QString::fromStdString(name)] = QString::fromStdString(text);
        // The prefix keeps a stem apart from a colour of the same name: the stem "bass" is stored
        // as "stem-bass".
        theme.hex[QStringLiteral("stem-") + QString::fromStdString(name)] = QString::fromStdString(text);
    }
    // Adds the default only when the file names no such colour.
    theme.hex.try_emplace(QStringLiteral("tricky"), QString::fromLatin1(kTrickyDefault));

    // Checked in this order; the first bad one is named.
    const std::array<std::pair<const char*, QColor Theme::*>, 9> required = {{
        {"ground", &Theme::ground}, {"surface", &Theme::surface}, {"raised", &Theme::raised},
        {"ink", &Theme::ink}, {"muted", &Theme::muted}, {"tile", &Theme::tile},
        {"mark", &Theme::mark}, {"onMark", &Theme::onMark}, {"accent", &Theme::accent},
    }};
    for (const auto& [name, member] : required) {
        const auto text = file->colors.find(name);
        const std::optional<QColor> colour =
            text == file->colors.end() ? std::nullopt : color(QString::fromStdString(text->second));
        if (!colour) return makeError("Theme", std::string("theme.json: bad or missing color ") + name);
        theme.*member = *colour;
    }
    // Not one of the required colours: an unreadable text gives red here instead of an error.
    theme.tricky = color(theme.hex.at(QStringLiteral("tricky"))).value_or(QColor(Qt::red));
    theme.stems = stemColors(stemTexts);
    return theme;
}

std::optional<QColor> Theme::color(QStringView hex) {
    qsizetype begin = 0;
    qsizetype end = hex.size();
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && isBlank(hex[begin])) ++begin;
    while (end > begin && isBlank(hex[end - 1])) --end;
    QStringView digits = hex.sliced(begin, end - begin);
    if (digits.startsWith(u'#')) digits = digits.sliced(1);
    if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
    // The conversion below ignores failure and would turn a bad digit into 0, which is black, so
    // it is refused here.
    for (const QChar c : digits)
        if (!isHexDigit(c)) return std::nullopt;

    quint64 value = digits.toULongLong(nullptr, 16);
    int alpha = 255;
    if (digits.size() == 8) {
        // Alpha stands last, unlike in Qt's own "#AARRGGBB". "#EB484880" gives alpha 0x80, 128,
        // and the shift leaves 0xEB4848: red 235, green 72, blue 72. With six digits alpha stays
        // 255.
        alpha = static_cast<int>(value & 0xFF);
        value >>= 8;
    }
    return QColor(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>(value & 0xFF), alpha);
}

std::map<QString, QColor> Theme::stemColors(const std::map<QString, QString>& stems) {
    std::map<QString, QColor> colours;
    // A stem whose colour cannot be read is left out and does not fail the theme; its text still
    // stands in `hex`.
    for (const auto& [name, text] : stems)
        if (const auto colour = color(text)) colours.emplace(name, *colour);
    return colours;
}

QString Theme::pageJSON() const {
    // Names and hex codes only, so nothing needs escaping; std::map keeps the keys sorted.
    QStringList entries;
    for (const auto& [key, value] : hex) entries << QLatin1Char('"') + key + QStringLiteral("\":\"") + value + QLatin1Char('"');
    return QLatin1Char('{') + entries.join(QLatin1Char(',')) + QLatin1Char('}');
}

}  // namespace harmolade

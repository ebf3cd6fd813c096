/*
 * Reads a licence text as UTF-8 and reflows it into one string per paragraph. Text flows from the
 * resource name to the file's bytes, to a decoded string, to groups of non-blank lines, and each
 * group then becomes one paragraph. Whether two neighbouring lines are joined is judged from the
 * length of the earlier one and from the indent and opening characters of the later one. Lines are
 * handled as views into the decoded text, so that text has to stay alive and unmodified until the
 * paragraphs are built.
 */
#include "app/shell/LicenseText.h"

#include <algorithm>

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace harmolade {

namespace {

// White space within a line: tabs and the Unicode space separators, not line breaks.
bool isBlankCharacter(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// A line of nothing but blanks comes out empty, which is how paragraphsOfText() recognises a
// paragraph break.
QStringView trimmedBlanks(QStringView line) {
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isBlankCharacter(line[start])) ++start;
    while (end > start && isBlankCharacter(line[end - 1])) --end;
    return line.sliced(start, end - start);
}

bool startsWithIndent(QStringView line) { return !line.isEmpty() && (line[0] == u' ' || line[0] == u'\t'); }

qsizetype indentation(QStringView line) {
    qsizetype count = 0;
    while (count < line.size() && (line[count] == u' ' || line[count] == u'\t')) ++count;
    return count;
}

// Characters as a reader counts them: code points, a surrogate pair being one.
qsizetype characterCount(QStringView text) {
    // Subtracting the low surrogates counts each pair once: a letter and one emoji are 3 code
    // units, 2 characters.
    return text.size() - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
}

// A list item or a copyright line starts a line of its own.
const QRegularExpression& ownLineStart() {
    // Numbers of one or two digits and single lowercase letters count as markers: "2. " and "(b) "
    // match, while a wrapped line opening with the year "1998. " does not.
    static const QRegularExpression expression(QStringLiteral(R"(^([-*•]\s|\(?([0-9]{1,2}|[a-z])[.)]\s|Copyright|©))"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// The line after a copyright line starts a line of its own too.
const QRegularExpression& copyrightStart() {
    static const QRegularExpression expression(QStringLiteral("^(Copyright|©)"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

}  // namespace

QString LicenseText::paragraph(const QList<QStringView>& lines) {
    if (lines.isEmpty()) return {};
    qsizetype commonIndent = indentation(lines.front());
    // The smallest indent is no longer than any line's own, so slicing it off below stays in range
    // and removes only spaces and tabs.
    for (QStringView line : lines) commonIndent = std::min(commonIndent, indentation(line));

    QList<QStringView> dedented;
    QList<QStringView> trimmed;
    dedented.reserve(lines.size());
    trimmed.reserve(lines.size());
    qsizetype longest = 0;
    for (QStringView line : lines) {
        dedented.append(line.sliced(commonIndent));
        trimmed.append(trimmedBlanks(dedented.back()));
        longest = std::max(longest, characterCount(trimmed.back()));
    }
    // A line shorter than six tenths of the longest was ended on purpose. With a longest line of
    // 72 characters the threshold is 43, so a 20-character heading keeps its break.
    const qsizetype threshold = longest * 6 / 10;

    QString result = trimmed.front().toString();
    for (qsizetype j = 1; j < trimmed.size(); ++j) {
        const QStringView previous = trimmed[j - 1];
        // The indent is tested on the dedented line, since trimming has already removed it from
        // the other list.
        const bool joins = characterCount(previous) >= threshold && !startsWithIndent(dedented[j]) &&
                           !ownLineStart().match(trimmed[j]).hasMatch() &&
                           !copyrightStart().match(previous).hasMatch();
        result += joins ? u' ' : u'\n';
        result += trimmed[j];
    }
    return result;
}

QStringList LicenseText::paragraphsOfText(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList paragraphs;
    QList<QStringView> group;
    const auto closeGroup = [&] {
        if (!group.isEmpty()) paragraphs.append(paragraph(group));
        group.clear();
    };
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        if (trimmedBlanks(line).isEmpty())
            closeGroup();
        else
            group.append(line);
    }
    // The last group has no blank line after it when the text ends with its words.
    closeGroup();
    return paragraphs;
}

QStringList LicenseText::paragraphsOfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    // Stateless makes a sequence cut off at the end of the file an error instead of a remainder
    // awaiting more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens in the conversion to QString, so the type must be spelled out here for
    // hasError() to have a result to report.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return {};
    return paragraphsOfText(std::move(text));
}

QStringList LicenseText::paragraphs(const QString& resource) {
    return paragraphsOfFile(QString::fromLatin1(resourceFolder) + resource);
}

}  // namespace harmolade

#pragma once
// Licence texts read from the resources and reflowed into paragraphs: lines broken only to fit a
// narrow column are joined again, while list items, copyright lines, indented lines and short
// lines keep their line breaks. Runs on any thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace harmolade {

struct LicenseText {
    // Where the licence-text resources lie.
    static constexpr char resourceFolder[] = ":/Harmolade/licences/";

    // The paragraphs of one licence-text resource (a name in resourceFolder); none when it is
    // missing or not valid UTF-8.
    static QStringList paragraphs(const QString& resource);

    // The same for a file at any path (a resource path included).
    static QStringList paragraphsOfFile(const QString& path);

    // The paragraphs of a text: groups of lines between blank lines, each made one paragraph.
    static QStringList paragraphsOfText(QString text);

    // The paragraph that a non-empty group of consecutive lines makes.
    static QString paragraph(const QList<QStringView>& lines);
};

}  // namespace harmolade

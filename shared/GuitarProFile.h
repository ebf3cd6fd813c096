#pragma once
// Whether a file is a Guitar Pro tab: by extension for routing, by its first bytes before it is accepted.

#include <filesystem>
#include <set>

#include <QByteArrayView>
#include <QString>

namespace harmolade {

// "gp", "gpx", "gp5", "gp4", "gp3". Callers lower-case an extension before looking it up.
const std::set<QString>& guitarProExtensions();

// Guitar Pro 3 to 5 ("FICHIER GUITAR PRO" after a length byte), 6 ("BCFZ"/"BCFS"), or 7 and later
// (a zip holding "Content/score.gpif", found by a plain byte search through all the bytes).
bool isGuitarPro(QByteArrayView bytes);

// The same test over the file's bytes (only the header read unless the file is a zip). An unreadable
// file, or one of 3 bytes or fewer, is not a tab. Never throws.
bool isGuitarPro(const std::filesystem::path& fileAt);

// A zip (Guitar Pro 7 and later) whose frame shows it cut short or damaged: no end record, a central
// directory that lies outside the file or does not list "Content/score.gpif", or that entry's data
// running past the directory. Reads only the frame, never the entries. Files of other kinds, and
// files that cannot be read, are left to the other tests: false.
bool isDamagedGuitarProZip(const std::filesystem::path& fileAt);

// The one test a tab passes before it takes a song's tab's place, whichever way it came (picked,
// dropped, opened, downloaded, in a song file, from another device): a Guitar Pro file by its
// header that is not a zip cut short or damaged.
enum class TabFileState { whole, notGuitarPro, damaged };
TabFileState tabFileState(const std::filesystem::path& fileAt);

}  // namespace harmolade

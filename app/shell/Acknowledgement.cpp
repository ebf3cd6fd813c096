/*
 * Supplies the credits shown for the components the application is built on. Three static
 * functions each own one constant list, whose entries all go through one local helper that turns
 * plain literals into a filled record. Lookup by name and the grouping into titled sections both
 * read those same lists and hand out pointers into them rather than copies. The lists are not
 * changed once built, so the pointers stay good while the application runs, and no call has to
 * come before another.
 */
#include "app/shell/Acknowledgement.h"

#include "shared/MacWording.h"

namespace harmolade {

namespace {

Acknowledgement make(const char* name, const QString& use, const char* license, QStringList copyright,
                     const char* source, QStringList texts, std::optional<QString> changes = std::nullopt) {
    Acknowledgement item;
    // Decoded explicitly as UTF-8, as are the licence and the source, so the literals passed in
    // must be in that encoding.
    item.name = QString::fromUtf8(name);
    item.use = use;
    item.license = QString::fromUtf8(license);
    // The lists are taken by value and moved, so the temporaries built in each table entry give up
    // their contents without another copy.
    item.copyright = std::move(copyright);
    // Left out by a caller, this stays nullopt, which a reader of the record can tell apart from
    // an empty text.
    item.changes = std::move(changes);
    // A malformed address does not stop the build-up of the list; QUrl would just hold an invalid
    // URL, so a new entry needs a complete address with its scheme.
    item.source = QUrl(QString::fromUtf8(source));
    item.texts = std::move(texts);
    return item;
}

}  // namespace

const std::vector<Acknowledgement>& Acknowledgement::models() {
    // Empty, yet a real object with a lasting address: lookup and sections can go through it like
    // the other two lists, with no null case. An entry added here would make its section appear
    // with no other change.
    static const std::vector<Acknowledgement> list;
    return list;
}

// The libraries the application links, with Debian's copyright files as their licence texts, and
// the icon set it ships, with its npm package's licence.
const std::vector<Acknowledgement>& Acknowledgement::libraries() {
    // The order written here is the order of the rows. A new entry needs a name not used in any of
    // the three lists, since the name is what lookup goes by, and its texts must match the names
    // of the shipped resources. The wording passed through `macWording` is worked out once, when
    // the list is first built, and does not follow later changes.
    static const std::vector<Acknowledgement> list = {
        make("Qt 6", QStringLiteral("Windows, views, text and networking"), "GNU LGPL 3 or GPL 2",
             {QStringLiteral("Copyright (C) 2016-2022 The Qt Company Ltd.")},
             "https://download.qt.io/archive/qt/6.4/",
             {QStringLiteral("LICENSE-qt6-base.txt"), QStringLiteral("LICENSE-qt6-declarative.txt"),
              QStringLiteral("LICENSE-qt6-svg.txt"), QStringLiteral("LICENSE-qt6-webchannel.txt")}),
        make("Qt WebEngine", QStringLiteral("Shows the tabs and the videos"),
             "GNU LGPL 3 or GPL 2; Chromium under the BSD 3-Clause License and others",
             {QStringLiteral("Copyright (C) 2016-2022 The Qt Company Ltd."),
              QStringLiteral("Copyright 2006-2022 The Chromium Authors")},
             "https://download.qt.io/archive/qt/6.4/", {QStringLiteral("LICENSE-qt6-webengine.txt")}),
        make("FFmpeg", QStringLiteral("Reads and writes audio files"), "GNU GPL 2 or later",
             {QStringLiteral("Copyright (C) 2000-2022 the FFmpeg developers")}, "https://ffmpeg.org/download.html",
             {QStringLiteral("LICENSE-ffmpeg.txt")}),
        make("libsndfile", QStringLiteral("Reads and writes the stems"), "GNU LGPL 2.1 or later",
             {QStringLiteral("Copyright (C) 1999-2022 Erik de Castro Lopo"),
              QStringLiteral("Copyright (C) 2021-2022 David Seifert"),
              QStringLiteral("Copyright (C) 2021-2022 Arthur Taylor"),
              QStringLiteral("Copyright (C) 2021-2022 evpobr")},
             "https://github.com/libsndfile/libsndfile", {QStringLiteral("LICENSE-libsndfile.txt")}),
        make("PortAudio", QStringLiteral("Plays the sound"), "MIT License",
             {QStringLiteral("Copyright (c) 1999-2009 Ross Bencina"),
              QStringLiteral("Copyright (c) 1999-2008 Phil Burk")},
             "https://github.com/PortAudio/portaudio", {QStringLiteral("LICENSE-portaudio.txt")}),
        make("JACK", QStringLiteral("Plays and listens through a JACK sound server"), "GNU LGPL 2.1 or later",
             {QStringLiteral("Copyright (C) 2000-2013 Paul Davis"), QStringLiteral("Copyright (C) 2004-2013 Grame"),
              QStringLiteral("Copyright (C) 2003-2004 Jack O'Quin"), QStringLiteral("and the other JACK authors")},
             "https://github.com/jackaudio/jack2", {QStringLiteral("LICENSE-jack.txt")}),
        make("Rubber Band", QStringLiteral("Changes speed and pitch"), "GNU GPL 2 or later",
             {QStringLiteral("Copyright (C) 2007-2011 Chris Cannam"),
              QStringLiteral("Copyright (C) 2007-2022 Particular Programs Ltd")},
             "https://breakfastquay.com/rubberband/", {QStringLiteral("LICENSE-rubberband.txt")}),
        make("FFTW", QStringLiteral("Fast Fourier transforms for the analysis"), "GNU GPL 2 or later",
             {QStringLiteral("Copyright (C) 2003, 2007-14 Matteo Frigo"),
              QStringLiteral("Copyright (C) 2003, 2007-14 Massachusetts Institute of Technology")},
             "https://www.fftw.org/download.html", {QStringLiteral("LICENSE-fftw.txt")}),
        make("ONNX Runtime", macWording(QStringLiteral("Runs the models on your phone")), "MIT License",
             {QStringLiteral("Copyright (c) Microsoft Corporation")}, "https://github.com/microsoft/onnxruntime",
             {QStringLiteral("LICENSE-onnxruntime.txt"), QStringLiteral("NOTICES-onnxruntime.txt")}),
        make("JSON for Modern C++", QStringLiteral("Reads and writes the song records"), "MIT License",
             {QStringLiteral("Copyright (c) 2013-2022 Niels Lohmann")}, "https://github.com/nlohmann/json",
             {QStringLiteral("LICENSE-nlohmann-json.txt")}),
        make("libsecret", QStringLiteral("Keeps passwords in the keyring"), "GNU LGPL 2.1 or later",
             {QStringLiteral("Copyright Collabora Ltd"), QStringLiteral("Copyright Red Hat Inc"),
              QStringLiteral("Copyright Stef Walter"), QStringLiteral("Copyright Josh Davis")},
             "https://gitlab.gnome.org/GNOME/libsecret", {QStringLiteral("LICENSE-libsecret.txt")}),
        make("ICU", QStringLiteral("Text, sorting and dates in your language"), "ICU License (MIT style)",
             {QStringLiteral("Copyright © 1991-2022 Unicode, Inc.")}, "https://github.com/unicode-org/icu",
             {QStringLiteral("LICENSE-icu.txt")}),
        make("PocketSphinx", QStringLiteral("Finds the words in the vocals"), "BSD 2-Clause License",
             {QStringLiteral("Copyright (c) 1995-2014 Carnegie Mellon University")},
             "https://github.com/cmusphinx/pocketsphinx", {QStringLiteral("LICENSE-pocketsphinx.txt")}),
        make("SphinxBase", QStringLiteral("Part of PocketSphinx"), "BSD 2-Clause License",
             {QStringLiteral("Copyright (c) 1994-2015 Carnegie Mellon University")},
             "https://github.com/cmusphinx/sphinxbase", {QStringLiteral("LICENSE-sphinxbase.txt")}),
        make("GLib", QStringLiteral("Reads the desktop's settings"), "GNU LGPL 2.1 or later",
             {QStringLiteral("Copyright (C) 1995-2022 the GLib authors")}, "https://gitlab.gnome.org/GNOME/glib",
             {QStringLiteral("LICENSE-glib.txt")}),
        make("libudev", QStringLiteral("Notices which keyboards are connected"), "GNU LGPL 2.1 or later",
             {QStringLiteral("Copyright (C) 2008-2022 the systemd contributors")}, "https://github.com/systemd/systemd",
             {QStringLiteral("LICENSE-libudev.txt")}),
        make("ngtcp2, GnuTLS, libsodium, uriparser and Asio", QStringLiteral("Sends songs between your devices"),
             "MIT, GNU LGPL 2.1 or later, ISC, BSD 3-Clause, Boost and others",
             {QStringLiteral("Copyright the authors of each library, as listed in the notices")},
             "https://github.com/ngtcp2/ngtcp2", {QStringLiteral("NOTICES-harmolade-sync.txt")}),
        make("Fluid (R3) General MIDI SoundFont", QStringLiteral("The instruments of the tutorial song"),
             "MIT License", {QStringLiteral("Copyright © 2000-2002, 2008 Frank Wen"),
                             QStringLiteral("Copyright © 2008 Toby Smithe")},
             "https://packages.debian.org/bookworm/fluid-soundfont-gm",
             {QStringLiteral("LICENSE-fluid-soundfont.txt")}),
        make("Lucide", QStringLiteral("The icons"), "ISC License; icons from Feather under the MIT License",
             {QStringLiteral("Copyright (c) 2026 Lucide Icons and Contributors"),
              QStringLiteral("Copyright (c) 2013-present Cole Bemis")},
             "https://github.com/lucide-icons/lucide", {QStringLiteral("LICENSE-lucide.txt")}),
    };
    return list;
}

// The notation page's parts, with the licence files of their npm package.
const std::vector<Acknowledgement>& Acknowledgement::tabPlayer() {
    // The first entry is the only one in the three lists that passes the last argument, `changes`;
    // the second leaves it unset. That text spells out a version by hand, so it has to be edited
    // together with the component it describes.
    static const std::vector<Acknowledgement> list = {
        make("alphaTab", QStringLiteral("Draws and plays the tabs"), "Mozilla Public License 2.0",
             {QStringLiteral("Copyright © 2025, Daniel Kuschny and Contributors")},
             "https://github.com/CoderLine/alphaTab",
             {QStringLiteral("LICENSE-alphatab.txt"), QStringLiteral("LICENSE-alphatab-libraries.txt")},
             QStringLiteral("Harmolade uses alphaTab 1.8.4. Its source code is at the link below.")),
        make("Bravura", QStringLiteral("The music font in the tabs"), "SIL Open Font License 1.1",
             {QStringLiteral("Copyright © 2015, Steinberg Media Technologies GmbH")},
             "https://github.com/steinbergmedia/bravura", {QStringLiteral("LICENSE-bravura.txt")}),
    };
    return list;
}

// The match is exact, including case, and covers the whole name. An entry that credits several
// components together is found only by its full title: "ICU" finds its record, while "icu" or
// "ngtcp2" gives null.
const Acknowledgement* Acknowledgement::named(const QString& name) {
    // All three lists are built before the loop starts, even if the first would hold the match.
    // They are searched in this order, so a name present in two of them gives the earlier record.
    for (const auto* list : {&models(), &libraries(), &tabPlayer()})
        for (const Acknowledgement& item : *list)
            if (item.name == name) return &item;
    // An unknown name ends here, so callers must test the pointer before reading through it.
    return nullptr;
}

// Each call returns a fresh vector, but its sections point at the shared lists, so a copied
// section outlives the vector it came from.
std::vector<AcknowledgementSection> acknowledgementSections() {
    std::vector<AcknowledgementSection> sections;
    // The order of this array is the order of the result, as the loop below only skips and never
    // sorts.
    const AcknowledgementSection all[] = {
        {QStringLiteral("Models"), &Acknowledgement::models()},
        {QStringLiteral("Libraries"), &Acknowledgement::libraries()},
        {QStringLiteral("Tab player"), &Acknowledgement::tabPlayer()},
    };
    // With the model list empty, three candidates give two sections: "Libraries", then "Tab
    // player". Positions therefore shift when a list gains its first entry, so a section is better
    // recognised by its title than by its index.
    for (const AcknowledgementSection& section : all)
        if (!section.items->empty()) sections.push_back(section);
    return sections;
}

}  // namespace harmolade

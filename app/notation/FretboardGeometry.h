#pragma once
// Where things lie on the drawn guitar neck, in points from its top-left corner: the string lines,
// the fret wires on a real scale (24 frets in the width, the 24th not quite at the end), where a note
// on a fret sits, the fret markers and which of them are numbered, the string and fret under a point,
// and the place of the hover label. Strings are numbered as the page editor numbers them: 1 is the
// lowest-pitched string, drawn at the bottom.

#include <array>
#include <vector>

namespace harmolade {

class FretboardGeometry {
public:
    static constexpr int kFrets = 24;
    static constexpr double kTop = 13;       // the top string line
    static constexpr double kBottom = 26;    // from the bottom line to the bottom edge
    static constexpr double kNutRight = 58;  // fret wires and strings start here
    static constexpr double kOpenX = 47;     // an open-string note, left of the nut
    static constexpr double kNamesRight = 42;  // left of this are the string names
    static constexpr std::array<int, 10> kMarkerFrets = {3, 5, 7, 9, 12, 15, 17, 19, 21, 24};
    // Numbers closer than this to the previous one are left out.
    static constexpr double kMarkerNumberGap = 16;

    struct Cell {
        int string = 0;
        int fret = 0;
        bool operator==(const Cell&) const = default;
    };
    struct Point {
        double x = 0;
        double y = 0;
    };

    // A neck of `strings` lines (two or more) in a width and height.
    FretboardGeometry(int strings, double width, double height) : strings_(strings), width_(width), height_(height) {}

    int strings() const { return strings_; }
    double width() const { return width_; }
    double height() const { return height_; }

    // Between neighbouring string lines.
    double spacing() const { return (height_ - kTop - kBottom) / (strings_ - 1); }
    // The line of string s: the highest string (s = strings) at the top.
    double rowY(double string) const { return (strings_ - string) * spacing() + kTop; }
    double scaleLength() const { return width_ - 72; }
    double wireX(double wire) const;
    // Where a note on fret f sits: between its wires, or left of the nut for an open string.
    double fretX(double fret) const;
    double noteRadius() const;
    double centreY() const { return (kTop + height_ - kBottom) / 2; }
    // From 0.8 points for the lowest string up to 2.0 for the highest.
    double stringThickness(int string) const;

    // The nearest string and the fret whose space holds x; points outside the lines name the nearest
    // line, points beyond the last wire fret 24.
    Cell cell(double x, double y) const;

    // For each of kMarkerFrets, whether its number is written (the first always is).
    std::vector<bool> numberedMarkers() const;

    // The top-left corner of a hover label of the given size beside the note place of `cell`:
    // right of it, but kept 6 points inside the right edge and within the neck's height.
    Point hoverLabelOrigin(Cell cell, double labelWidth, double labelHeight) const;

private:
    int strings_;
    double width_;
    double height_;
};

}  // namespace harmolade

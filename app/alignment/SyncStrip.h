#pragma once
// What the sync strip shows and how it answers the pointer, without a window: the stretch of the
// recording in view, follow mode, and the drag, pinch and wheel handlers. A drag that starts on a bar
// handle in the top band moves that handle (snapped to attacks, kept between its pinned neighbours)
// and drops it; any other drag pans; a click selects a handle or seeks; a pinch or a Ctrl + wheel
// zooms; the wheel alone scrolls.
//
// Geometry in points, origin at the top left: recording time t lies at x = (t − s) · pps, where s is
// the shown start and pps the zoom.

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <QPointF>

#include "app/alignment/Handle.h"
#include "app/input/ScrollWheel.h"
#include "core/alignment/Waveform.h"
#include "core/sync/TabTimeMap.h"

namespace harmolade {

class SyncStrip {
public:
    // Layout and gesture numbers.
    static constexpr double kTagBand = 28;         // handle tags above this line
    static constexpr double kGrabZone = 36;        // a drag starting higher up may take a handle
    static constexpr double kGrabReach = 22;       // how near a handle's line it must start
    static constexpr double kMoveThreshold = 3;    // horizontal points before a grabbed handle moves
    static constexpr double kClickSlop = 4;        // less movement than this each way is a click
    static constexpr double kSnapReach = 12;       // points to an attack that snap
    static constexpr double kPinnedMargin = 0.05;  // seconds kept from a pinned neighbour
    static constexpr double kMinZoom = 15;         // points per second
    static constexpr double kMaxZoom = 800;
    static constexpr double kSameHandle = 0.001;   // tab seconds within which two handles are one

    // A drag in the strip's coordinates, from where it started to where the pointer is.
    struct Drag {
        QPointF start;
        QPointF location;
        QPointF translation() const { return location - start; }
    };
    struct HandleGrab {
        Handle handle;
    };
    struct PanGrab {
        double viewStart = 0;  // when the pan began
    };
    using Grab = std::variant<HandleGrab, PanGrab>;

    // Inputs, set by the editor on every update.
    std::shared_ptr<const Waveform> waveform;  // none: nothing to draw, a duration of 0
    double clockTime = 0;                      // the play position
    bool isPlaying = false;                    // change it through playingChanged()
    std::vector<Handle> handles;               // ascending tab time
    std::vector<double> beats;                 // the tab's beats, tab seconds
    TabTimeMap map;
    std::optional<double> selected;            // tab time of the selected handle
    // Owned by the editor and written back by the gestures.
    double viewStart = 0;
    double pointsPerSecond = 120;

    std::function<void(double time)> onSeek;
    std::function<void(const Handle&)> onSelect;
    std::function<void(const Handle&, double time)> onDrop;
    // Whether Alt is held at this moment (no snapping then).
    std::function<bool()> altHeld;
    // Selection feedback: a grabbed handle, and each new dragged time. Silent on the desktop, where
    // nothing gives it.
    std::function<void()> onSelectionFeedback;

    // Own state.
    const std::optional<Grab>& grab() const { return grab_; }
    std::optional<double> dragTime() const { return dragTime_; }
    bool following() const { return following_; }
    std::optional<double> zoomBase() const { return zoomBase_; }

    // Seconds of waveform: its levels over 100.
    double duration() const { return waveform ? waveform->duration() : 0; }
    // The start actually drawn: a third of the width behind the play position while following
    // playback, else viewStart.
    double shownStart(double width) const;
    // Where the handle is drawn: its dragged time while it is dragged, else its mapped time.
    double shownTime(const Handle& handle) const;
    bool isDragged(const Handle& handle) const;
    bool isSelected(const Handle& handle) const;
    bool isEmphasised(const Handle& handle) const {
        return handle.pinned || isDragged(handle) || isSelected(handle);
    }
    // Every how many bars a bar number is shown, so numbers stay about 28 points apart.
    int labelEvery() const;
    // The typical bar width in points: the median gap between bar handles (the upper middle one).
    double barWidth() const;

    // Follow mode on playback's start; on its stop the view stays where playing left it.
    void playingChanged(bool playing, double width);

    // Gesture handlers, given the width and the shown start as they were at the last update.
    void dragChanged(const Drag& drag, double shownStart, double width);
    void dragEnded(const Drag& drag);
    // The pointer was taken away mid-drag: the drag ends without a click or a drop.
    void dragCancelled();
    void pinchChanged(double magnification, double shownStart, double width);
    void pinchFinished();
    void scrollWheel(const ScrollWheel& wheel, double width);

    // Steps the gestures share.
    std::optional<Handle> handleAt(double x, double viewStart) const;
    double snapped(double time) const;
    double bounded(double time, const Handle& handle) const;
    double clampedStart(double start, double width, double pointsPerSecond) const;

private:
    void leaveFollowMode(double shownStart);
    void selectionFeedback() const {
        if (onSelectionFeedback) onSelectionFeedback();
    }

    std::optional<Grab> grab_;
    std::optional<double> dragTime_;
    bool following_ = true;
    std::optional<double> zoomBase_;
};

}  // namespace harmolade

#pragma once

// Ends a start-up benchmark process at the first paint of the window it
// waits for. The probe is an event filter on the application object,
// installed through Qt's start-up hook (Q_COREAPP_STARTUP_FUNCTION) while the
// application object is built, so the start-up under measurement runs
// unchanged and takes no option.
//
// At the first paint event of any widget of the awaited window, the probe
// lets that paint pass finish and reach the screen, checks that the window
// shows what it must, and ends the process at once, without tear-down, so
// that every benchmark stops at the same point: status 0, or status 2 when
// the window painted without its contents.

class QWidget;

namespace talvern::bench {

// Each benchmark executable defines these two.
// True for the top-level window whose first paint ends the run.
[[nodiscard]] bool IsAwaitedWindow(const QWidget &window);
// True when that window, once painted, shows everything it must.
[[nodiscard]] bool ShowsItsContents(const QWidget &window);

} // namespace talvern::bench

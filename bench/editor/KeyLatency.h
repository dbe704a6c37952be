#pragma once

#include <vector>

class QWidget;

namespace bench {

// How keys come: bursts of keys a fixed interval apart, a pause after each burst.
struct Pace {
    int keysPerBurst;
    int keyIntervalMs;
    int pauseMs;
};

// What a typist sees: each key's wait from the moment the window system delivers it to the
// end of the paint that shows it. Keys are posted from another thread at `pace`, so a key
// that comes while the main thread is busy (a restyle slice, a parse result applied) waits
// for it, as a real key does.
struct KeyLatencies {
    std::vector<double> ms;    // one per key, in typing order
    double longestEventMs = 0; // the longest main-thread event while typing
};

// Types `burstCount` bursts of letters at `pace` into `view` (where its caret stands) and
// returns once every key has been painted.
KeyLatencies measureKeyLatencies(QWidget &view, int burstCount, const Pace &pace);

} // namespace bench

#pragma once
// The editor's clicks, one handler at a time.
//
// A handler that lets window events run leaves the parts half made meanwhile: the tabs deleted
// but not yet their canvases, a canvas cleared but not yet drawn, a record replaced but not yet
// its canvas. A click handled there would act on that half-made state, and the handler would
// then finish over the click's result. So a click that arrives while a handler runs waits, and
// runs once that handler has finished, in the order the clicks came.
//
// A handler that waits so that the user can act meanwhile (the second between the saves of all
// parts) runs open: a click during it runs at once.
#include <deque>
#include <functional>

namespace varudo {

class HandlerQueue {
public:
    enum class Kind { closed, open };

    // Runs `handler` now, or, while a closed handler runs, once that one has finished.
    void run(std::function<void()> handler, Kind kind = Kind::closed);
    // A closed handler is running: a click now would wait.
    bool closed() const { return closed_; }

private:
    struct Waiting {
        std::function<void()> handler;
        Kind kind;
    };
    void run_now(const std::function<void()>& handler, Kind kind);
    bool closed_ = false;
    std::deque<Waiting> waiting_;
};

}  // namespace varudo

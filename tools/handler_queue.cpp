#include "tools/handler_queue.h"

namespace varudo {

void HandlerQueue::run(std::function<void()> handler, Kind kind) {
    if (closed_) {
        waiting_.push_back({std::move(handler), kind});
        return;
    }
    run_now(handler, kind);
    // The clicks that came meanwhile, each in turn; each may make further ones wait.
    while (!waiting_.empty()) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        run_now(next.handler, next.kind);
    }
}

void HandlerQueue::run_now(const std::function<void()>& handler, Kind kind) {
    // Only reached while no closed handler runs, so after it none does.
    closed_ = kind == Kind::closed;
    handler();
    closed_ = false;
}

}  // namespace varudo

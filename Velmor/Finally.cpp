#include "Velmor/Finally.hpp"

#include <unistd.h>

#include <exception>
#include <string>

#include "Velmor/ErrnoGuard.hpp"
#include "Velmor/detail/Runtime.hpp"
#include "Velmor/detail/Warn.hpp"
#include "Velmor/LoadModule.hpp"

namespace Velmor {

Finally::Finally() : pid_(::getpid()), todo_(std::in_place) {}

Finally::Finally(Step step) : Finally() { todo_->push_back(std::move(step)); }

Finally::Finally(std::initializer_list<Step> steps) : Finally() { add(steps); }

Finally::Finally(Finally&& other) noexcept : pid_(other.pid_), todo_(std::move(other.todo_)) {
    other.todo_.reset();
}

Finally& Finally::operator=(Finally&& other) noexcept {
    if (this != &other) {
        run_queue();
        pid_ = other.pid_;
        todo_ = std::move(other.todo_);
        other.todo_.reset();
    }
    return *this;
}

Finally::~Finally() { run_queue(); }

void Finally::add(Step step) {
    // A guard that was skipped, has run or was moved from stays disarmed.
    if (!todo_) return;
    todo_->push_back(std::move(step));
}

void Finally::add(std::initializer_list<Step> steps) {
    for (const auto& s : steps) add(s);
}

void Finally::skip() noexcept { todo_.reset(); }

void Finally::run_queue() noexcept {
    // A forked child holds a copy of its parent's guards: only the creating
    // process may act on them.
    if (!todo_ || ::getpid() != pid_) return;
    ErrnoGuard keep;
    while (todo_ && !todo_->empty()) {
        Step step = std::move(todo_->front());
        todo_->pop_front();
        if (!step) continue;
        try {
            step();
        } catch (const ExitRequest& request) {
            // The command's end (SIGTERM above all) met in a clean-up step:
            // nothing may leave a destructor, so the request is kept for
            // the next check and the other steps still run.
            detail::defer_exit(request.status);
        } catch (const std::exception& e) {
            detail::warn(e.what());
        }
    }
    todo_.reset();
}

VELMOR_REGISTER_MODULE("Velmor::Finally") {}

}  // namespace Velmor

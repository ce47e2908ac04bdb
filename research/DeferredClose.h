#pragma once

#include <functional>

// Counts the research runs under way beneath one window's handlers and holds back a close asked
// for meanwhile. A run owns the call stack under the window's message pumps: closing the window
// (or ending a dialog's modal loop) in the middle would pull that loop out from under a run that
// is still filling rows, so the close happens once the outermost run has returned.
class DeferredClose {
public:
    explicit DeferredClose(std::function<void()> close);

    // One run under way for as long as the scope lives; the last one to end does a held close.
    class Scope {
    public:
        explicit Scope(DeferredClose& owner);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        DeferredClose& owner_;
    };

    bool busy() const { return depth_ > 0; }

    // A close asked for now: true when it may go ahead at once; otherwise it is remembered and
    // made when the outermost run has returned.
    bool closeNowOrLater();

private:
    std::function<void()> close_;
    int depth_ = 0;
    bool pending_ = false;
};

/*
 * A Scope raises depth_ for its lifetime; closeNowOrLater answers true at depth zero and otherwise
 * sets pending_, which the last Scope's destructor clears before calling close_.
 */
#include "research/DeferredClose.h"

#include <utility>

DeferredClose::DeferredClose(std::function<void()> close) : close_(std::move(close)) {}

DeferredClose::Scope::Scope(DeferredClose& owner) : owner_(owner) {
    ++owner_.depth_;
}

DeferredClose::Scope::~Scope() {
    if (--owner_.depth_ == 0 && owner_.pending_) {
        owner_.pending_ = false;
        owner_.close_();
    }
}

bool DeferredClose::closeNowOrLater() {
    if (depth_ == 0)
        return true;
    pending_ = true;
    return false;
}

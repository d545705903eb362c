// The observers of one kind of notice, for the desktops' observe…() calls: add() returns the
// Subscription that ends an observer. Observers are looked up when a notice runs, not when it is
// queued: one cancelled in between is not called. A subscription that outlives the list cancels
// nothing. One thread (the main loop's); nothing throws but the observers themselves.
#pragma once

#include "Platform/Desktop/Subscription.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace platform::desktop {

template <class Function> class ObserverList {
public:
  Subscription add(std::function<Function> observer) {
    const std::uint64_t id = state_->next++;
    state_->observers.emplace(id, std::move(observer));
    return Subscription([weak = std::weak_ptr<State>(state_), id] {
      if (auto state = weak.lock()) state->observers.erase(id);
    });
  }
  template <class... Args> void notify(const Args&... args) {
    // A copy: an observer may cancel itself or another one.
    auto state = state_;
    auto observers = state->observers;
    for (auto& [id, observer] : observers)
      if (state->observers.count(id)) observer(args...);
  }
  bool empty() const { return state_->observers.empty(); }

private:
  struct State {
    std::uint64_t next = 1;
    std::map<std::uint64_t, std::function<Function>> observers;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace platform::desktop

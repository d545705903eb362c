// Loads the spell checker's dictionaries off the main loop when the application starts: they take
// 100-150 ms, and neither start-up nor the first word typed should wait for them. The validator
// can be asked all the while; a question in a language still loading waits only for the rest of
// that load (the checker's own lock), never for a second one.
//
// Why this has no data race: the validator's fields that preload() reads (its checker and its
// languages) are written only by its constructor, which ended before the task was submitted
// (submitting takes the worker's lock, which the worker thread takes before running the task);
// its cache is guarded by its lock; the hunspell checker's dictionary list is fixed at its
// construction, and each dictionary's handle, its loaded flag and its converter are touched
// only under that dictionary's lock, hunspell's shared tables only under one process-wide lock.
// The task holds the validator by shared pointer, so it outlives the load however start-up ends.
//
// Created and destroyed on the main loop's thread. Destroying it drops a load not yet begun and
// waits for one under way (the worker joins). Nothing throws.
#pragma once

#include "Model/LayoutModel.h"
#include "Platform/Desktop/SerialWorker.h"

#include <memory>

namespace velloquin {

class SpellPreloader {
public:
  // Hands the loading to `worker` (the preloader's own from now on) and returns at once.
  SpellPreloader(std::shared_ptr<const zarn::WordValidator> validator,
                 std::unique_ptr<platform::desktop::SerialWorker> worker);
  ~SpellPreloader();
  SpellPreloader(const SpellPreloader&) = delete;
  SpellPreloader& operator=(const SpellPreloader&) = delete;

private:
  std::unique_ptr<platform::desktop::SerialWorker> worker_;
};

} // namespace velloquin

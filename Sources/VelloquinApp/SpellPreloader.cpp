#include "VelloquinApp/SpellPreloader.h"

namespace velloquin {

namespace {

class PreloadTask final : public platform::desktop::SerialWorker::Task {
public:
  explicit PreloadTask(std::shared_ptr<const zarn::WordValidator> validator)
      : validator_(std::move(validator)) {}

  std::optional<std::chrono::milliseconds> step() override {
    if (validator_) validator_->preload();
    return std::nullopt;
  }

private:
  std::shared_ptr<const zarn::WordValidator> validator_;
};

} // namespace

SpellPreloader::SpellPreloader(std::shared_ptr<const zarn::WordValidator> validator,
                               std::unique_ptr<platform::desktop::SerialWorker> worker)
    : worker_(std::move(worker)) {
  if (worker_) worker_->submit(std::make_unique<PreloadTask>(std::move(validator)));
}

SpellPreloader::~SpellPreloader() = default;

} // namespace velloquin

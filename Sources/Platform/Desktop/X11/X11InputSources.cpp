#include "Platform/Desktop/X11/X11InputSources.h"

#include <algorithm>

namespace platform::x11 {

namespace desktop = platform::desktop;

namespace {

desktop::InputSource sourceOf(const KeyboardGroup& group) {
  desktop::InputSource source;
  if (group.layout.empty())
    source.id = "group " + std::to_string(group.index + 1);
  else
    source.id = group.variant.empty() ? group.layout : group.layout + "(" + group.variant + ")";
  source.name = group.name.empty() ? source.id : group.name;
  source.languages = group.languages;
  source.asciiCapable = group.asciiCapable;
  return source;
}

} // namespace

X11InputSources::X11InputSources(Connection& connection)
    : groups_(std::make_unique<KeyboardGroups>(connection)) {
  groups_->onChange = [this](unsigned) { changes_.notify(); };
  groups_->onLayoutsChange = [this] { changes_.notify(); };
}

std::vector<desktop::InputSource> X11InputSources::keyboardSources() const {
  std::vector<desktop::InputSource> sources;
  for (const KeyboardGroup& group : groups_->groups()) sources.push_back(sourceOf(group));
  return sources;
}

std::optional<desktop::InputSource> X11InputSources::currentSource() const {
  const std::vector<KeyboardGroup> groups = groups_->groups();
  const unsigned current = groups_->current();
  if (current >= groups.size()) return std::nullopt;
  return sourceOf(groups[current]);
}

void X11InputSources::select(const desktop::InputSource& source) {
  const std::vector<desktop::InputSource> sources = keyboardSources();
  // The very source first; a source described differently but with the same id next.
  auto it = std::find(sources.begin(), sources.end(), source);
  if (it == sources.end())
    it = std::find_if(sources.begin(), sources.end(), [&](const auto& s) { return s.id == source.id; });
  if (it != sources.end()) groups_->lock(static_cast<unsigned>(it - sources.begin()));
}

std::optional<desktop::KeyboardLayout> X11InputSources::currentKeyboardLayout() const {
  keymap_ = groups_->keymap();
  if (!keymap_) return std::nullopt;
  return desktop::KeyboardLayout{keymap_.get(), groups_->current()};
}

desktop::Subscription X11InputSources::observeChanges(std::function<void()> changed) {
  return changes_.add(std::move(changed));
}

} // namespace platform::x11

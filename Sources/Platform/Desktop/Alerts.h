// A message the user must see and acknowledge, such as a login item that could not be changed: a
// short message and a longer informative text under it, with one button. Main loop's thread
// only; nothing throws.
#pragma once

#include <string>

namespace platform::desktop {

class Alerts {
public:
  virtual ~Alerts() = default;
  virtual void show(const std::string& message, const std::string& informative) = 0;
};

} // namespace platform::desktop

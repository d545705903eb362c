// Puts a Connection on a GLib main loop: while attached, every event the connection receives is
// handed to its listeners from the loop of the given main context (the default one when none is
// given). Detaches on destruction; must be destroyed before the connection.
#pragma once

#include "Platform/Desktop/X11/Connection.h"

#include <glib.h>

namespace platform::x11 {

class GlibEventSource {
public:
  explicit GlibEventSource(Connection& connection, GMainContext* context = nullptr);
  ~GlibEventSource();
  GlibEventSource(const GlibEventSource&) = delete;
  GlibEventSource& operator=(const GlibEventSource&) = delete;

private:
  GSource* source_ = nullptr;
};

} // namespace platform::x11

#include "Platform/Desktop/X11/GlibEventSource.h"

namespace platform::x11 {

namespace {

struct XSource {
  GSource base;
  Connection* connection;
  gpointer tag;
};

// Events Xlib has already read into its queue would not wake the poll, so prepare and check
// look at the queue as well as the socket.
gboolean prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  Connection& connection = *reinterpret_cast<XSource*>(source)->connection;
  return XEventsQueued(connection.display(), QueuedAfterFlush) > 0;
}

gboolean check(GSource* source) {
  auto* self = reinterpret_cast<XSource*>(source);
  if (g_source_query_unix_fd(source, self->tag) & G_IO_IN) return TRUE;
  return XEventsQueued(self->connection->display(), QueuedAlready) > 0;
}

gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
  reinterpret_cast<XSource*>(source)->connection->dispatchPending();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs functions{prepare, check, dispatch, nullptr, nullptr, nullptr};

} // namespace

GlibEventSource::GlibEventSource(Connection& connection, GMainContext* context) {
  source_ = g_source_new(&functions, sizeof(XSource));
  auto* self = reinterpret_cast<XSource*>(source_);
  self->connection = &connection;
  self->tag = g_source_add_unix_fd(source_, connection.fd(), G_IO_IN);
  g_source_set_name(source_, "X11 connection");
  g_source_attach(source_, context);
}

GlibEventSource::~GlibEventSource() {
  g_source_destroy(source_);
  g_source_unref(source_);
}

} // namespace platform::x11

#include "Platform/Desktop/X11/ClipboardSelection.h"

#include "Platform/Desktop/X11/X11Error.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// Targets that belong to the selection protocol, not to the content.
bool isProtocolTarget(const std::string& name) {
  static const char* const names[] = {"TARGETS", "TIMESTAMP",        "MULTIPLE",        "SAVE_TARGETS",
                                      "DELETE",  "INSERT_SELECTION", "INSERT_PROPERTY", "INCR"};
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

std::string latin1ToUtf8(const std::vector<unsigned char>& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

} // namespace

ClipboardSelection::ClipboardSelection(Connection& connection, Limits limits)
    : connection_(connection), limits_(limits) {
  Display* display = connection_.display();
  int error = 0;
  if (!XFixesQueryExtension(display, &xfixesEvent_, &error))
    throw X11Error("the X server has no XFixes extension");
  int major = 5, minor = 0;
  XFixesQueryVersion(display, &major, &minor);
  clipboard_ = connection_.atom("CLIPBOARD");
  window_ = XCreateSimpleWindow(display, connection_.root(), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display, window_, PropertyChangeMask);
  reader_ = XCreateSimpleWindow(display, connection_.root(), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display, reader_, PropertyChangeMask);
  readerProperty_ = connection_.atom("VELLOQUIN_SNAPSHOT");
  XFixesSelectSelectionInput(display, connection_.root(), clipboard_,
                             XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  long maxRequest = XExtendedMaxRequestSize(display);
  if (maxRequest == 0) maxRequest = XMaxRequestSize(display);
  chunk_ = std::min<std::size_t>(256u << 10, static_cast<std::size_t>(maxRequest) * 4 - 1024);
  listener_ = connection_.listen([this](const XEvent& event) { handle(event); });
  connection_.flush();
}

ClipboardSelection::~ClipboardSelection() {
  if (pending_ && pending_->timer) pending_->loop->cancel(pending_->timer);
  pending_.reset();
  connection_.unlisten(listener_);
  XDestroyWindow(connection_.display(), reader_);
  XFixesSelectSelectionInput(connection_.display(), connection_.root(), clipboard_, 0);
  XDestroyWindow(connection_.display(), window_);
  connection_.flush();
}

bool ClipboardSelection::isOwnerChange(const XEvent& event) const {
  return event.type == xfixesEvent_ + XFixesSelectionNotify &&
         reinterpret_cast<const XFixesSelectionNotifyEvent&>(event).selection == clipboard_;
}

void ClipboardSelection::noteOwnerChange(const XEvent& event) {
  const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
  // Our own change was counted when we made it.
  if (notify.subtype == XFixesSetSelectionOwnerNotify && notify.owner == expectedOwner_ &&
      notify.selection_timestamp == expectedTime_)
    return;
  ++changes_;
}

void ClipboardSelection::catchUp() {
  connection_.sync();
  XEvent event;
  // The owner changes and the loss of our own ownership that the server has sent so far, in the
  // order they came, so that the count, owns() and what we answer agree.
  auto predicate = [](Display*, XEvent* e, XPointer self) -> Bool {
    auto* me = reinterpret_cast<ClipboardSelection*>(self);
    return me->isOwnerChange(*e) || me->isClear(*e) ? True : False;
  };
  while (XCheckIfEvent(connection_.display(), &event, predicate, reinterpret_cast<XPointer>(this))) {
    if (isOwnerChange(event))
      noteOwnerChange(event);
    else
      lose(event.xselectionclear);
  }
}

bool ClipboardSelection::isClear(const XEvent& event) const {
  return event.type == SelectionClear && event.xselectionclear.window == window_ &&
         event.xselectionclear.selection == clipboard_;
}

void ClipboardSelection::lose(const XSelectionClearEvent& clear) {
  // A notice older than our latest ownership is about an earlier one.
  if (clear.time != CurrentTime && ownTime_ != CurrentTime && clear.time < ownTime_) return;
  owned_ = false;
  items_.clear();
}

std::uint64_t ClipboardSelection::changeCount() {
  catchUp();
  return changes_;
}

void ClipboardSelection::handle(const XEvent& event) {
  if (pending_ && event.type == SelectionNotify && event.xselection.requestor == reader_) {
    answered(event.xselection);
    return;
  }
  if (pending_ && pending_->incremental && event.type == PropertyNotify &&
      event.xproperty.window == reader_ && event.xproperty.atom == readerProperty_ &&
      event.xproperty.state == PropertyNewValue) {
    pieceArrived();
    return;
  }
  if (isOwnerChange(event)) {
    noteOwnerChange(event);
    return;
  }
  switch (event.type) {
  case SelectionRequest:
    if (event.xselectionrequest.owner == window_ && event.xselectionrequest.selection == clipboard_)
      serve(event.xselectionrequest);
    break;
  case SelectionClear:
    if (isClear(event)) lose(event.xselectionclear);
    break;
  case PropertyNotify:
    if (event.xproperty.state == PropertyDelete) continueTransfer(event.xproperty);
    break;
  default: break;
  }
}

Time ClipboardSelection::serverTime() {
  Display* display = connection_.display();
  Atom stamp = connection_.atom("VELLOQUIN_TIMESTAMP");
  XChangeProperty(display, window_, stamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
  Window window = window_;
  auto notify = connection_.waitFor(
      [window, stamp](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == stamp;
      },
      Clock::now() + limits_.step);
  return notify ? notify->xproperty.time : CurrentTime;
}

bool ClipboardSelection::own(Items items) {
  Display* display = connection_.display();
  catchUp();
  Time time = serverTime();
  XSetSelectionOwner(display, clipboard_, window_, time);
  if (XGetSelectionOwner(display, clipboard_) != window_) return false;
  Items unique;
  for (auto& entry : items)
    if (std::none_of(unique.begin(), unique.end(), [&](const auto& u) { return u.first == entry.first; }))
      unique.push_back(std::move(entry));
  items_ = std::move(unique);
  owned_ = true;
  ownTime_ = time;
  expectedOwner_ = window_;
  expectedTime_ = time;
  ++changes_;
  return true;
}

void ClipboardSelection::clear() {
  Time time = serverTime();
  XSetSelectionOwner(connection_.display(), clipboard_, None, time);
  connection_.flush();
  owned_ = false;
  items_.clear();
  expectedOwner_ = None;
  expectedTime_ = time;
  ++changes_;
}

bool ClipboardSelection::handToManager(std::chrono::milliseconds limit) {
  catchUp();
  Display* display = connection_.display();
  const Atom manager = connection_.atom("CLIPBOARD_MANAGER");
  if (!owned_ || items_.empty() || XGetSelectionOwner(display, manager) == None) return false;
  // The targets to keep go with the request, as the protocol allows; the manager asks for each.
  const Atom property = connection_.atom("VELLOQUIN_SAVE_TARGETS");
  std::vector<unsigned long> targets;
  for (const auto& entry : items_) targets.push_back(connection_.atom(entry.first));
  XChangeProperty(display, window_, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(targets.data()), static_cast<int>(targets.size()));
  XConvertSelection(display, manager, connection_.atom("SAVE_TARGETS"), property, window_, CurrentTime);
  XFlush(display);
  const auto deadline = Clock::now() + limit;
  const Window window = window_;
  // Only the events of this exchange are handled (our requests served, INCR pieces sent); the
  // rest stay queued for a program that is ending anyway.
  auto relevant = [](Display*, XEvent* event, XPointer self) -> Bool {
    const auto* me = reinterpret_cast<const ClipboardSelection*>(self);
    return (event->type == SelectionNotify && event->xselection.requestor == me->window_) ||
                   (event->type == SelectionRequest && event->xselectionrequest.owner == me->window_) ||
                   (event->type == PropertyNotify && event->xproperty.state == PropertyDelete)
               ? True
               : False;
  };
  for (;;) {
    XEvent event;
    while (XCheckIfEvent(display, &event, relevant, reinterpret_cast<XPointer>(this))) {
      if (event.type == SelectionNotify) {
        if (event.xselection.selection != manager || event.xselection.requestor != window) continue;
        return event.xselection.property != None;
      }
      handle(event);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd descriptor{connection_.fd(), POLLIN, 0};
    if (::poll(&descriptor, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) return false;
    XEventsQueued(display, QueuedAfterReading);
  }
}

const ClipboardSelection::Bytes* ClipboardSelection::item(const std::string& target) const {
  for (const auto& [name, bytes] : items_)
    if (name == target) return &bytes;
  return nullptr;
}

void ClipboardSelection::serve(const XSelectionRequestEvent& request) {
  Display* display = connection_.display();
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  // Obsolete clients leave the property out: the target is the property then.
  const Atom property = request.property == None ? request.target : request.property;
  reply.property = None;

  const std::string target = connection_.atomName(request.target);
  const bool current = owned_ && (request.time == CurrentTime || request.time >= ownTime_);
  Connection::ErrorTrap trap(connection_);
  if (current && target == "TARGETS") {
    std::vector<unsigned long> atoms{request.target, connection_.atom("TIMESTAMP")};
    for (const auto& entry : items_) atoms.push_back(connection_.atom(entry.first));
    XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    reply.property = property;
  } else if (current && target == "TIMESTAMP") {
    unsigned long time = ownTime_;
    XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&time), 1);
    reply.property = property;
  } else if (const Bytes* data = current ? item(target) : nullptr) {
    if (data->size() <= chunk_) {
      XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace, data->data(),
                      static_cast<int>(data->size()));
    } else {
      // INCR: announce the size, then one piece each time the requestor deletes the property.
      unsigned long size = data->size();
      XSelectInput(display, request.requestor, PropertyChangeMask);
      XChangeProperty(display, request.requestor, property, connection_.atom("INCR"), 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&size), 1);
      std::erase_if(outgoing_, [&](const Outgoing& o) {
        return o.requestor == request.requestor && o.property == property;
      });
      outgoing_.push_back(
          {request.requestor, property, request.target, *data, 0, false, Clock::now() + limits_.total});
    }
    reply.property = property;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  // A requestor that vanished meanwhile only draws an error.
  (void)trap.failed();
}

void ClipboardSelection::continueTransfer(const XPropertyEvent& event) {
  const auto now = Clock::now();
  std::erase_if(outgoing_, [now](const Outgoing& o) { return now > o.deadline; });
  auto it = std::find_if(outgoing_.begin(), outgoing_.end(), [&](const Outgoing& o) {
    return o.requestor == event.window && o.property == event.atom;
  });
  if (it == outgoing_.end()) return;
  Display* display = connection_.display();
  Connection::ErrorTrap trap(connection_);
  if (it->finished) {
    outgoing_.erase(it);
    return;
  }
  std::size_t piece = std::min(chunk_, it->data.size() - it->offset);
  XChangeProperty(display, it->requestor, it->property, it->type, 8, PropModeReplace,
                  it->data.data() + it->offset, static_cast<int>(piece));
  it->offset += piece;
  // The empty piece ends the transfer.
  if (piece == 0) it->finished = true;
  if (trap.failed()) std::erase_if(outgoing_, [&](const Outgoing& o) { return o.requestor == event.window; });
}

std::optional<ClipboardSelection::Reply> ClipboardSelection::readWhole(Window window, Atom property,
                                                                       bool remove, std::size_t maxBytes) {
  Display* display = connection_.display();
  Reply reply;
  long offset = 0;
  for (;;) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, offset, 1 << 16, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success) {
      return std::nullopt;
    }
    reply.type = type;
    reply.format = format;
    std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    if (data && count) {
      if (format == 32) {
        // Xlib hands 32-bit items as longs: keep them as 32-bit values.
        auto* longs = reinterpret_cast<unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) {
          auto value = static_cast<std::uint32_t>(longs[i]);
          const auto* raw = reinterpret_cast<const unsigned char*>(&value);
          reply.bytes.insert(reply.bytes.end(), raw, raw + 4);
        }
      } else {
        reply.bytes.insert(reply.bytes.end(), data, data + count * unit);
      }
    }
    if (data) XFree(data);
    if (reply.bytes.size() > maxBytes) return std::nullopt;
    if (after == 0 || type == None) break;
    offset += static_cast<long>(count * (format == 32 ? 1 : unit) / (format == 32 ? 1 : 4));
  }
  if (remove) XDeleteProperty(display, window, property);
  return reply;
}

std::optional<ClipboardSelection::Reply> ClipboardSelection::request(Atom target, std::size_t maxBytes) {
  Display* display = connection_.display();
  if (XGetSelectionOwner(display, clipboard_) == None) return std::nullopt;
  const Atom property = connection_.atom("VELLOQUIN_SELECTION");
  const Window window = window_;
  const auto end = Clock::now() + limits_.total;
  auto until = [&] { return std::min(end, Clock::now() + limits_.step); };
  XDeleteProperty(display, window_, property);
  XConvertSelection(display, clipboard_, target, property, window_, CurrentTime);
  auto notify = connection_.waitFor(
      [window](const XEvent& e) { return e.type == SelectionNotify && e.xselection.requestor == window; },
      until());
  if (!notify) silent_ = true;
  if (!notify || notify->xselection.property == None) return std::nullopt;

  auto newValue = [window, property](const XEvent& e) {
    return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == property &&
           e.xproperty.state == PropertyNewValue;
  };
  std::optional<Reply> first = readWhole(window_, property, false, maxBytes);
  if (!first) {
    XDeleteProperty(display, window_, property);
    return std::nullopt;
  }
  if (first->type != connection_.atom("INCR")) {
    XDeleteProperty(display, window_, property);
    // The new-value notice of that property is of no more use.
    while (connection_.waitFor(newValue, Clock::now())) {
    }
    return first;
  }
  // INCR: deleting the property asks for the next piece; an empty piece ends.
  while (connection_.waitFor(newValue, Clock::now())) {
  }
  XDeleteProperty(display, window_, property);
  Reply whole;
  for (;;) {
    if (!connection_.waitFor(newValue, until())) return std::nullopt;
    std::optional<Reply> piece = readWhole(window_, property, true, maxBytes - whole.bytes.size());
    if (!piece) {
      XDeleteProperty(display, window_, property);
      return std::nullopt;
    }
    if (piece->bytes.empty()) return whole;
    whole.type = piece->type;
    whole.format = piece->format;
    whole.bytes.insert(whole.bytes.end(), piece->bytes.begin(), piece->bytes.end());
    connection_.flush();
  }
}

std::vector<std::string> ClipboardSelection::targets() {
  std::vector<std::string> names;
  catchUp();
  if (owned_) {
    names = {"TARGETS", "TIMESTAMP"};
    for (const auto& entry : items_) names.push_back(entry.first);
    return names;
  }
  std::optional<Reply> reply = request(connection_.atom("TARGETS"), 1 << 20);
  if (!reply || reply->format != 32) return names;
  for (std::size_t i = 0; i + 4 <= reply->bytes.size(); i += 4) {
    std::uint32_t atom = 0;
    std::memcpy(&atom, reply->bytes.data() + i, 4);
    std::string name = connection_.atomName(atom);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::optional<ClipboardSelection::Bytes> ClipboardSelection::read(const std::string& target) {
  catchUp();
  if (owned_) {
    const Bytes* data = item(target);
    if (!data) return std::nullopt;
    return *data;
  }
  std::optional<Reply> reply = request(connection_.atom(target), limits_.maxBytes);
  if (!reply || reply->type == None) return std::nullopt;
  return std::move(reply->bytes);
}

std::optional<std::string> ClipboardSelection::text() {
  for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8"})
    if (auto bytes = read(target)) return std::string(bytes->begin(), bytes->end());
  if (auto bytes = read("STRING")) return latin1ToUtf8(*bytes);
  return std::nullopt;
}

void ClipboardSelection::snapshotLater(desktop::MainLoop& loop, SnapshotDone done) {
  catchUp();
  if (pending_) return done(std::nullopt);
  if (owned_) return done(items_);
  if (XGetSelectionOwner(connection_.display(), clipboard_) == None) return done(Items{});
  pending_ = std::make_unique<Pending>();
  pending_->loop = &loop;
  pending_->done = std::move(done);
  pending_->end = Clock::now() + limits_.total;
  askLater("TARGETS");
}

void ClipboardSelection::askLater(const std::string& target) {
  Pending& pending = *pending_;
  pending.target = connection_.atom(target);
  pending.incremental = false;
  pending.incoming = Reply{};
  Display* display = connection_.display();
  XDeleteProperty(display, reader_, readerProperty_);
  XConvertSelection(display, clipboard_, pending.target, readerProperty_, reader_, CurrentTime);
  XFlush(display);
  armTimer();
}

void ClipboardSelection::armTimer() {
  Pending& pending = *pending_;
  if (pending.timer) pending.loop->cancel(pending.timer);
  const auto left = std::min<Clock::duration>(limits_.step, pending.end - Clock::now());
  // The owner did not answer in time: nothing is known of the content.
  pending.timer = pending.loop->postAfter(std::chrono::duration<double>(left).count(), [this] {
    pending_->timer = 0;
    finish(std::nullopt);
  });
}

void ClipboardSelection::answered(const XSelectionEvent& notify) {
  Pending& pending = *pending_;
  if (notify.selection != clipboard_ || notify.target != pending.target) return; // an older answer
  const bool listing = pending.listing;
  if (notify.property == None) return listing ? finish(Items{}) : askNextTarget();
  std::optional<Reply> reply = readWhole(reader_, readerProperty_, false, limits_.maxBytes - pending.total);
  XDeleteProperty(connection_.display(), reader_, readerProperty_);
  if (!reply) return listing ? finish(Items{}) : askNextTarget();
  if (reply->type == connection_.atom("INCR")) {
    // Deleting the property asked for the first piece; each comes as a new value.
    pending.incremental = true;
    XFlush(connection_.display());
    armTimer();
    return;
  }
  gotValue(std::move(*reply));
}

void ClipboardSelection::pieceArrived() {
  Pending& pending = *pending_;
  std::optional<Reply> piece = readWhole(reader_, readerProperty_, true,
                                         limits_.maxBytes - pending.total - pending.incoming.bytes.size());
  if (!piece) {
    XDeleteProperty(connection_.display(), reader_, readerProperty_);
    return pending.listing ? finish(Items{}) : askNextTarget();
  }
  XFlush(connection_.display());
  if (piece->bytes.empty()) {
    pending.incremental = false;
    return gotValue(std::move(pending.incoming));
  }
  pending.incoming.type = piece->type;
  pending.incoming.format = piece->format;
  pending.incoming.bytes.insert(pending.incoming.bytes.end(), piece->bytes.begin(), piece->bytes.end());
  armTimer();
}

void ClipboardSelection::gotValue(Reply reply) {
  Pending& pending = *pending_;
  if (pending.listing) {
    pending.listing = false;
    if (reply.format == 32) {
      for (std::size_t i = 0; i + 4 <= reply.bytes.size(); i += 4) {
        std::uint32_t atom = 0;
        std::memcpy(&atom, reply.bytes.data() + i, 4);
        std::string name = connection_.atomName(atom);
        if (!name.empty() && !isProtocolTarget(name) &&
            std::find(pending.targets.begin(), pending.targets.end(), name) == pending.targets.end())
          pending.targets.push_back(std::move(name));
      }
    }
    return askNextTarget();
  }
  if (reply.format == 8) {
    pending.total += reply.bytes.size();
    pending.items.emplace_back(connection_.atomName(pending.target), std::move(reply.bytes));
  }
  askNextTarget();
}

void ClipboardSelection::askNextTarget() {
  Pending& pending = *pending_;
  if (pending.next >= pending.targets.size()) return finish(std::move(pending.items));
  askLater(pending.targets[pending.next++]);
}

void ClipboardSelection::finish(std::optional<Items> items) {
  std::unique_ptr<Pending> pending = std::move(pending_);
  if (pending->timer) pending->loop->cancel(pending->timer);
  if (pending->done) pending->done(std::move(items));
}

std::optional<ClipboardSelection::Items> ClipboardSelection::snapshotIfAnswered() {
  silent_ = false;
  Items items = snapshot();
  if (silent_) return std::nullopt;
  return items;
}

ClipboardSelection::Items ClipboardSelection::snapshot() {
  catchUp();
  if (owned_) return items_;
  Items items;
  std::size_t total = 0;
  for (const std::string& target : targets()) {
    if (isProtocolTarget(target)) continue;
    std::optional<Reply> reply = request(connection_.atom(target), limits_.maxBytes - total);
    if (!reply || reply->format != 8) continue;
    total += reply->bytes.size();
    items.emplace_back(target, std::move(reply->bytes));
  }
  return items;
}

} // namespace platform::x11

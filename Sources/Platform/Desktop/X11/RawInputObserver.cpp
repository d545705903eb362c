#include "Platform/Desktop/X11/RawInputObserver.h"

#include "Platform/Desktop/X11/X11Error.h"

#include <X11/extensions/XInput2.h>

#include <cstring>

namespace platform::x11 {

bool hasXInput22(Connection& connection) {
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(connection.display(), "XInputExtension", &opcode, &event, &error)) return false;
  int major = 2, minor = 2;
  return XIQueryVersion(connection.display(), &major, &minor) == Success &&
         (major > 2 || (major == 2 && minor >= 2));
}

RawInputObserver::RawInputObserver(Connection& connection, Handler handler)
    : connection_(connection), handler_(std::move(handler)) {
  Display* display = connection_.display();
  int event = 0, error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode_, &event, &error) || !hasXInput22(connection_))
    throw X11Error("the X server has no XInput 2.2");

  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  for (int type : {XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease})
    XISetMask(bits, type);
  XIEventMask masters{XIAllMasterDevices, sizeof bits, bits};
  // Device changes, so a new XTEST slave is known.
  unsigned char hierarchyBits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(hierarchyBits, XI_HierarchyChanged);
  XIEventMask all{XIAllDevices, sizeof hierarchyBits, hierarchyBits};
  XIEventMask masks[] = {masters, all};
  XISelectEvents(display, connection_.root(), masks, 2);
  readDevices();
  listener_ = connection_.listen([this](const XEvent& event) { handle(event); });
  connection_.flush();
}

RawInputObserver::~RawInputObserver() {
  connection_.unlisten(listener_);
  XIEventMask none[2] = {{XIAllMasterDevices, 0, nullptr}, {XIAllDevices, 0, nullptr}};
  XISelectEvents(connection_.display(), connection_.root(), none, 2);
  connection_.flush();
}

void RawInputObserver::readDevices() {
  xtest_.clear();
  Display* display = connection_.display();
  Atom xtestProperty = connection_.atom("XTEST Device");
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
  for (int i = 0; i < count; ++i) {
    const XIDeviceInfo& device = devices[i];
    if (device.use != XISlaveKeyboard && device.use != XISlavePointer) continue;
    bool xtest = device.name && std::strstr(device.name, "XTEST") != nullptr;
    // The server marks its XTEST devices with a property; the name is only the fallback.
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XIGetProperty(display, device.deviceid, xtestProperty, 0, 1, False, AnyPropertyType, &type, &format,
                      &items, &after, &data) == Success) {
      if (type != None) xtest = true;
      if (data) XFree(data);
    }
    if (xtest) xtest_.insert(device.deviceid);
  }
  if (devices) XIFreeDeviceInfo(devices);
}

void RawInputObserver::handle(const XEvent& event) {
  const XGenericEventCookie& cookie = event.xcookie;
  if (event.type != GenericEvent || cookie.extension != opcode_ || !cookie.data) return;
  if (cookie.evtype == XI_HierarchyChanged) {
    readDevices();
    return;
  }
  RawInputEvent raw;
  switch (cookie.evtype) {
  case XI_RawKeyPress: raw.kind = RawInputEvent::Kind::keyDown; break;
  case XI_RawKeyRelease: raw.kind = RawInputEvent::Kind::keyUp; break;
  case XI_RawButtonPress: raw.kind = RawInputEvent::Kind::buttonDown; break;
  case XI_RawButtonRelease: raw.kind = RawInputEvent::Kind::buttonUp; break;
  default: return;
  }
  const auto* data = static_cast<const XIRawEvent*>(cookie.data);
  raw.detail = static_cast<unsigned>(data->detail);
  // Wheel steps (buttons 4 to 7) scroll: they neither click nor move the caret.
  if ((raw.kind == RawInputEvent::Kind::buttonDown || raw.kind == RawInputEvent::Kind::buttonUp) &&
      raw.detail >= 4 && raw.detail <= 7)
    return;
  raw.deviceId = data->deviceid;
  raw.sourceId = data->sourceid;
  raw.fromXTest = xtest_.count(data->sourceid) > 0;
  raw.time = data->time;
  handler_(raw);
}

} // namespace platform::x11

/*
 * Talks to the X server over Qt's own connection: it reports changes of the current desktop and of
 * the compositor, puts a window on all desktops and tells whether see-through windows show. The
 * constructor looks up the atom and the root window, asks the server for the events and installs
 * the event filter last; nativeEventFilter() then turns matching events into signals. Without an
 * X11 connection no filter is installed, setOnAllDesktops() does nothing and showsSeeThrough()
 * answers true.
 */
#include "app/platform/x11_desktop.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lumora::app {
namespace {

// Null without a GUI application or on a platform other than X11. The connection is Qt's, so
// nothing here may close it.
xcb_connection_t* connection() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

// Waits for the server's answer. The 0 lets the server create an atom it does not have yet, so
// none comes back only when the request fails.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t out = reply->atom;
  free(reply);
  return out;
}

xcb_window_t rootOf(xcb_connection_t* c) {
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  return screen != nullptr ? screen->root : XCB_WINDOW_NONE;
}

// The selection is named after the screen of the app's display, which never changes: its atom is
// interned once.
xcb_atom_t compositorSelection(xcb_connection_t* c) {
  static xcb_atom_t selection = XCB_ATOM_NONE;
  // A failed lookup leaves this at none, so the next call tries again.
  if (selection == XCB_ATOM_NONE) {
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    // A DISPLAY of ":0.1" gives screen 1 and the name _NET_WM_CM_S1; one that cannot be parsed
    // falls back to screen 0.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
    free(host);
    selection = atom(c, ("_NET_WM_CM_S" + std::to_string(screen)).c_str());
  }
  return selection;
}

}  // namespace

X11Desktop::X11Desktop(QObject* parent) : QObject(parent) {
  xcb_connection_t* c = connection();
  if (c == nullptr) return;
  currentDesktopAtom_ = atom(c, "_NET_CURRENT_DESKTOP");
  root_ = rootOf(c);
  listen();
  watchCompositor();
  qGuiApp->installNativeEventFilter(this);
}

void X11Desktop::listen() {
  xcb_connection_t* c = connection();
  if (c == nullptr || root_ == 0) return;
  // Qt listens to the root window's property changes already; asked for here all the same, added
  // to what Qt listens to there, since the close depends on them.
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root_), nullptr);
  if (attributes == nullptr) return;
  // Setting the mask replaces all that this connection listens to on the window, so the present
  // bits are carried over; without them Qt would lose its own root window events.
  const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
  const bool missing = mask != attributes->your_event_mask;
  free(attributes);
  if (!missing) return;
  // Checked, so that the server has the new mask before a switch can happen.
  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_change_window_attributes_checked(c, root_, XCB_CW_EVENT_MASK, &mask));
  free(error);
}

void X11Desktop::watchCompositor() {
  xcb_connection_t* c = connection();
  // This reply belongs to xcb's own cache and must not be freed, unlike the others here.
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
  const xcb_atom_t selection = compositorSelection(c);
  if (xfixes == nullptr || !xfixes->present || selection == XCB_ATOM_NONE) return;
  // XFixes takes requests only from a client that told its version.
  free(xcb_xfixes_query_version_reply(
      c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
  // A new owner, and the owner's window or connection going (a compositor that ends or dies).
  const uint32_t mask = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;
  xcb_xfixes_select_selection_input(c, root_, selection, mask);
  xcb_flush(c);
  // The server assigns extension event numbers at run time, so the code is a base plus an offset.
  // The filter takes 0 as not watching.
  selectionNotify_ = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
}

X11Desktop::~X11Desktop() {
  // A root_ other than 0 stands for a constructor that got as far as installing the filter.
  if (qGuiApp != nullptr && root_ != 0) qGuiApp->removeNativeEventFilter(this);
}

bool X11Desktop::available() { return connection() != nullptr; }

void X11Desktop::setOnAllDesktops(QWindow* window, bool all) {
  xcb_connection_t* c = connection();
  if (c == nullptr || window == nullptr) return;
  // winId() creates the native window if there is none yet, so the property can be set before the
  // first show.
  const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
  if (all) {
    // In the window manager hints this value means all desktops, both in the property and in the
    // message below.
    const uint32_t every = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &every);
  } else {
    xcb_delete_property(c, id, desktop);
  }
  // A mapped window moves only when the window manager is asked.
  if (window->isVisible()) {
    uint32_t current = 0;
    if (!all) {
      xcb_get_property_reply_t* reply =
          xcb_get_property_reply(c,
                                 xcb_get_property(c, 0, rootOf(c), atom(c, "_NET_CURRENT_DESKTOP"),
                                                  XCB_ATOM_CARDINAL, 0, 1),
                                 nullptr);
      if (reply != nullptr) {
        // The length is in bytes, and one 32-bit value takes 4. A missing property has length 0,
        // and the window is then sent to desktop 0.
        if (xcb_get_property_value_length(reply) >= 4) {
          current = *static_cast<uint32_t*>(xcb_get_property_value(reply));
        }
        free(reply);
      }
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = desktop;
    event.data.data32[0] = all ? 0xFFFFFFFF : current;
    event.data.data32[1] = 1;  // a normal application
    // Goes to the root window with the substructure masks because that is where a window manager
    // listens for such requests.
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  }
  // xcb buffers requests; without this they could wait until something else is sent.
  xcb_flush(c);
}

// Without X11 the answer is true; with it, a compositor counts as running while some window owns
// the selection.
bool X11Desktop::composited() {
  xcb_connection_t* c = connection();
  if (c == nullptr) return true;
  const xcb_atom_t selection = compositorSelection(c);
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  const bool owned = reply != nullptr && reply->owner != XCB_WINDOW_NONE;
  free(reply);
  return owned;
}

bool X11Desktop::throughXWayland() {
  return connection() != nullptr && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Under XWayland the Wayland compositor blends the windows, so no owner of the X11 selection is
// needed there.
bool X11Desktop::showsSeeThrough() {
  return connection() == nullptr || throughXWayland() || composited();
}

// Answers false on every path, so Qt still gets each event seen here.
bool X11Desktop::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t" || currentDesktopAtom_ == 0) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks an event sent by another client; without it 0x9C becomes 0x1C, or 28, the
  // number of a property change.
  const uint8_t code = event->response_type & ~0x80;
  if (selectionNotify_ != 0 && code == selectionNotify_) {
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    // The connection is shared with Qt, so notices about other selections can arrive under the
    // same code.
    if (notify->window == root_ && notify->selection == compositorSelection(connection())) {
      emit compositorChanged();
    }
    return false;
  }
  if (code != XCB_PROPERTY_NOTIFY) return false;
  const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
  if (property->window == root_ && property->atom == currentDesktopAtom_) emit desktopChanged();
  return false;
}

}  // namespace lumora::app

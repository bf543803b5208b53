// A small X client for the auto-type tests: opens titled windows on request,
// reports the keysyms and focus changes they receive on standard output and,
// when asked, stands in for a window manager (it announces
// _NET_ACTIVE_WINDOW and a stacking list and answers activation requests by
// setting the focus, unless told to refuse a window).
//
// Commands on standard input, one a line:
//   window LABEL MAPPED TITLE...   -> "window LABEL XID"
//   focus LABEL                    -> "focused LABEL"
//   wm XID...                      -> "wm" (stacking list, bottom to top)
//   refuse LABEL                   -> "refused LABEL"
//   ping                           -> "pong" (after every pending X event)
// Reports: "key LABEL KEYSYM" (hexadecimal), "focusin LABEL".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

Display* D = nullptr;
std::map<std::string, Window> Windows;
std::set<Window> Refused;
bool StandIn = false;

std::string LabelOf(Window w) {
    for (const auto& [label, window] : Windows)
        if (window == w) return label;
    return "?";
}

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void HandleEvent(XEvent& e) {
    if (e.type == MappingNotify) {
        XRefreshKeyboardMapping(&e.xmapping);
    } else if (e.type == KeyPress) {
        // Straight from the server: Xlib's own keymap cache may lag behind
        // the spare keycodes the typing binds.
        int per = 0;
        KeySym* syms = XGetKeyboardMapping(D, KeyCode(e.xkey.keycode), 1, &per);
        const int level = (e.xkey.state & ShiftMask) ? 1 : 0;
        KeySym sym = syms && level < per ? syms[level] : NoSymbol;
        if (sym == NoSymbol && syms && per > 0) sym = syms[0];
        // Latin letters hold the small letter on both levels in the core
        // map; the capital is its shifted form.
        KeySym lower = NoSymbol, upper = NoSymbol;
        XConvertCase(sym, &lower, &upper);
        if (level == 1 && (per < 2 || syms[1] == NoSymbol)) sym = upper;
        if (syms) XFree(syms);
        // Shift around a second-level key is part of typing it.
        if (IsModifierKey(sym)) return;
        char hex[32];
        std::snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(sym));
        Say("key " + LabelOf(e.xkey.window) + " " + hex);
    } else if (e.type == FocusIn) {
        Say("focusin " + LabelOf(e.xfocus.window));
    } else if (e.type == ClientMessage && StandIn &&
               e.xclient.message_type == XInternAtom(D, "_NET_ACTIVE_WINDOW", False)) {
        const Window target = e.xclient.window;
        if (!Refused.count(target)) XSetInputFocus(D, target, RevertToParent, CurrentTime);
        XFlush(D);
    }
}

void Drain() {
    XSync(D, False);
    while (XPending(D)) {
        XEvent e;
        XNextEvent(D, &e);
        HandleEvent(e);
    }
}

void Command(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "window") {
        std::string label;
        int mapped = 1;
        in >> label >> mapped;
        std::string title;
        std::getline(in, title);
        if (!title.empty() && title[0] == ' ') title.erase(0, 1);
        const Window w = XCreateSimpleWindow(D, DefaultRootWindow(D), 10, 10, 120, 80, 0, 0, 0xFFFFFF);
        XSelectInput(D, w, KeyPressMask | FocusChangeMask | StructureNotifyMask);
        if (!title.empty()) {
            XStoreName(D, w, title.c_str());
            XChangeProperty(D, w, XInternAtom(D, "_NET_WM_NAME", False), XInternAtom(D, "UTF8_STRING", False), 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
        }
        if (mapped) {
            XMapWindow(D, w);
            // Mapped for real before the answer.
            for (;;) {
                XEvent e;
                XNextEvent(D, &e);
                if (e.type == MapNotify && e.xmap.window == w) break;
                HandleEvent(e);
            }
        }
        Windows[label] = w;
        Drain();
        Say("window " + label + " " + std::to_string(w));
    } else if (word == "focus") {
        std::string label;
        in >> label;
        XSetInputFocus(D, Windows[label], RevertToParent, CurrentTime);
        Drain();
        Say("focused " + label);
    } else if (word == "wm") {
        std::vector<unsigned long> stacking;
        unsigned long xid = 0;
        while (in >> xid)
            stacking.push_back(xid);
        const Window root = DefaultRootWindow(D);
        Atom supported[] = {XInternAtom(D, "_NET_ACTIVE_WINDOW", False),
                            XInternAtom(D, "_NET_CLIENT_LIST_STACKING", False)};
        XChangeProperty(D, root, XInternAtom(D, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(supported), 2);
        XChangeProperty(D, root, XInternAtom(D, "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(stacking.data()), int(stacking.size()));
        XSelectInput(D, root, SubstructureNotifyMask);
        StandIn = true;
        Drain();
        Say("wm");
    } else if (word == "refuse") {
        std::string label;
        in >> label;
        Refused.insert(Windows[label]);
        Say("refused " + label);
    } else if (word == "ping") {
        Drain();
        Say("pong");
    }
}

} // namespace

int main() {
    D = XOpenDisplay(nullptr);
    if (!D) {
        Say("error no display");
        return 1;
    }
    Say("ready");
    std::string pending;
    for (;;) {
        Drain();
        pollfd fds[2] = {{0, POLLIN, 0}, {ConnectionNumber(D), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[512];
            const ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, size_t(n));
            size_t at;
            while ((at = pending.find('\n')) != std::string::npos) {
                Command(pending.substr(0, at));
                pending.erase(0, at + 1);
            }
        }
    }
    XCloseDisplay(D);
    return 0;
}

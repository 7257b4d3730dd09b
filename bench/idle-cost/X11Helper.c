// SPDX-License-Identifier: GPL-3.0-or-later
/* Starts a program and reports when its first framed top-level window is
 * mapped, seen as the X server's MapNotify rather than anything the program
 * logs; and closes a window the way a window manager would. Frameless windows
 * do not count: a tray icon's window is not the one a user waits for.
 *
 *   idle-cost-x11 launch PROGRAM [ARG...]   prints "PID MILLISECONDS WINDOW" and
 *                                           leaves the program running
 *   idle-cost-x11 close WINDOW              sends WM_DELETE_WINDOW
 */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

enum { kTimeoutMs = 60000 };

static double nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

static long windowPid(xcb_connection_t* c, xcb_window_t w, xcb_atom_t pidAtom)
{
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), NULL);
    long pid = -1;
    if (r && xcb_get_property_value_length(r) == 4)
        pid = *(uint32_t*)xcb_get_property_value(r);
    free(r);
    return pid;
}

/* Whether the window asks the window manager for no decorations at all
 * (_MOTIF_WM_HINTS: flags, functions, decorations, ...). */
static int frameless(xcb_connection_t* c, xcb_window_t w, xcb_atom_t hintsAtom)
{
    enum { kDecorationsSet = 1u << 1 };
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, hintsAtom, hintsAtom, 0, 5), NULL);
    int result = 0;
    if (r && xcb_get_property_value_length(r) >= 12) {
        const uint32_t* hints = (const uint32_t*)xcb_get_property_value(r);
        result = (hints[0] & kDecorationsSet) && hints[2] == 0;
    }
    free(r);
    return result;
}

static xcb_connection_t* connectDisplay(xcb_screen_t** screen)
{
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "idle-cost-x11: cannot open the display \"%s\"\n",
                getenv("DISPLAY") ? getenv("DISPLAY") : "");
        exit(2);
    }
    *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return c;
}

static int launch(char** argv)
{
    xcb_screen_t* screen;
    xcb_connection_t* c = connectDisplay(&screen);
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    const xcb_atom_t hintsAtom = atom(c, "_MOTIF_WM_HINTS");
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    /* Listening before the program starts, so that no map can be missed. */
    xcb_void_cookie_t ck =
        xcb_change_window_attributes_checked(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_generic_error_t* err = xcb_request_check(c, ck);
    if (err) {
        free(err);
        fprintf(stderr, "idle-cost-x11: cannot watch the root window\n");
        return 2;
    }

    const double start = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        perror("idle-cost-x11: fork");
        return 2;
    }
    if (pid == 0) {
        close(xcb_get_file_descriptor(c));
        /* Our standard output carries the result only. */
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execvp(argv[0], argv);
        fprintf(stderr, "idle-cost-x11: cannot start %s: %s\n", argv[0], strerror(errno));
        _exit(127);
    }

    struct pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        xcb_generic_event_t* e;
        while ((e = xcb_poll_for_event(c))) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const xcb_map_notify_event_t* m = (const xcb_map_notify_event_t*)e;
                if (m->event == screen->root && !m->override_redirect &&
                    windowPid(c, m->window, pidAtom) == pid &&
                    !frameless(c, m->window, hintsAtom)) {
                    printf("%d %.1f 0x%x\n", (int)pid, nowMs() - start, (unsigned)m->window);
                    free(e);
                    return 0;
                }
            }
            free(e);
        }
        if (xcb_connection_has_error(c)) {
            fprintf(stderr, "idle-cost-x11: the display connection broke\n");
            break;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            fprintf(stderr, "idle-cost-x11: %s ended before showing a window\n", argv[0]);
            return 1;
        }
        if (nowMs() - start > kTimeoutMs) {
            fprintf(stderr, "idle-cost-x11: %s showed no window in %d s\n", argv[0],
                    kTimeoutMs / 1000);
            break;
        }
        poll(&fd, 1, 100);
    }
    kill(pid, SIGKILL);
    return 1;
}

static int closeWindow(const char* id)
{
    xcb_screen_t* screen;
    xcb_connection_t* c = connectDisplay(&screen);
    xcb_client_message_event_t m;
    memset(&m, 0, sizeof m);
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = (xcb_window_t)strtoul(id, NULL, 0);
    m.type = atom(c, "WM_PROTOCOLS");
    m.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    m.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, m.window, XCB_EVENT_MASK_NO_EVENT, (const char*)&m);
    xcb_flush(c);
    xcb_disconnect(c);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 3 && strcmp(argv[1], "launch") == 0)
        return launch(argv + 2);
    if (argc == 3 && strcmp(argv[1], "close") == 0)
        return closeWindow(argv[2]);
    fprintf(stderr, "usage: idle-cost-x11 launch PROGRAM [ARG...]\n"
                    "       idle-cost-x11 close WINDOW\n");
    return 2;
}

// Starts a program and reports how long its first top-level window took to appear (mapped on the
// X display), then, after SETTLE milliseconds, its resident and peak resident memory; then ends it
// with SIGTERM, the way a logout would, and reports how long it took to end (a manager saves its
// options as it closes). Prints "window SECONDS rss MB peak MB close SECONDS"; the close is -1
// when the program had to be killed after 10 s.
//   window_clock SETTLE_MS PROGRAM [ARGS...]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when absent.
long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_clock SETTLE_MS PROGRAM [ARGS...]\n");
    return 2;
  }
  const int settle = std::atoi(argv[1]);
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "window_clock: no X display\n");
    return 2;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x);

  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double seconds = -1;
  while (xcb_generic_event_t* event = xcb_wait_for_event(x)) {
    const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                        !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
    std::free(event);
    if (mapped) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      break;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(settle));
  const long rss = StatusKb(child, "VmRSS"), peak = StatusKb(child, "VmHWM");
  const auto terminated = std::chrono::steady_clock::now();
  kill(child, SIGTERM);
  int status = 0;
  double closing = -1;
  for (int i = 0; i < 2000; ++i) {
    if (waitpid(child, &status, WNOHANG) != 0) {
      closing =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - terminated).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (closing < 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  xcb_disconnect(x);
  std::printf("window %.3f s  rss %.1f MB  peak %.1f MB  close %.3f s\n", seconds, rss / 1024.0,
              peak / 1024.0, closing);
  return seconds < 0;
}

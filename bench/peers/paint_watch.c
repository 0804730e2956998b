// Watches a few rows of the X screen through shared memory and tells when the
// start page's canvas covers them. It sleeps on its standard input between
// measurements and polls only while asked to, so it takes next to no CPU from
// the program being timed.
//
//   paint_watch [--rows Y,Y,...] [--step PX] [--threshold N] [--interval-ms MS]
//
// Commands on standard input, one a line; each is answered with one line:
//   clear  waits until fewer than a quarter of the threshold are canvas-coloured
//          (the previous program's window has gone): "clear" or "timeout"
//   watch  polls until at least the threshold are: "seen NANOSECONDS" on
//          CLOCK_MONOTONIC (the clock of Python's time.monotonic_ns) or "timeout"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

enum { kMaxRows = 16 };

struct Watch {
  Display* display;
  Window root;
  XImage* row;
  XShmSegmentInfo segment;
  int width;
  int rows[kMaxRows];
  int row_count;
  int step;
  int threshold;
  long interval_ns;
};

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The page's canvas (#eef4f3 under soft teal tints): light, green and blue
// above red. GTK's window background (#f6f5f4), a blank web view (white) and
// the dark screen are not.
static int canvas_like(unsigned long pixel) {
  int red = (int)((pixel >> 16) & 0xff);
  int green = (int)((pixel >> 8) & 0xff);
  int blue = (int)(pixel & 0xff);
  return red >= 215 && red <= 250 && green - red >= 3 && blue - red >= 2;
}

static int canvas_count(struct Watch* watch) {
  int count = 0;
  for (int r = 0; r < watch->row_count; ++r) {
    if (!XShmGetImage(watch->display, watch->root, watch->row, 0, watch->rows[r], AllPlanes)) continue;
    for (int x = watch->step / 2; x < watch->width; x += watch->step) count += canvas_like(XGetPixel(watch->row, x, 0));
  }
  return count;
}

// Polls until `done(count)` holds or `timeout_ns` passes; returns the moment it held, or -1.
static long long poll_until(struct Watch* watch, int want_covered, long long timeout_ns) {
  long long deadline = now_ns() + timeout_ns;
  struct timespec pause = {0, watch->interval_ns};
  for (;;) {
    int count = canvas_count(watch);
    long long seen = now_ns();
    if (want_covered ? count >= watch->threshold : count < watch->threshold / 4) return seen;
    if (seen > deadline) return -1;
    nanosleep(&pause, NULL);
  }
}

static void parse_rows(struct Watch* watch, const char* text) {
  watch->row_count = 0;
  char* copy = strdup(text);
  for (char* item = strtok(copy, ","); item && watch->row_count < kMaxRows; item = strtok(NULL, ",")) {
    watch->rows[watch->row_count++] = atoi(item);
  }
  free(copy);
}

int main(int argc, char** argv) {
  struct Watch watch = {0};
  watch.step = 4;
  watch.threshold = 700;
  watch.interval_ns = 2000000;
  parse_rows(&watch, "360,600,840");
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--rows") == 0) parse_rows(&watch, argv[i + 1]);
    else if (strcmp(argv[i], "--step") == 0) watch.step = atoi(argv[i + 1]);
    else if (strcmp(argv[i], "--threshold") == 0) watch.threshold = atoi(argv[i + 1]);
    else if (strcmp(argv[i], "--interval-ms") == 0) watch.interval_ns = atol(argv[i + 1]) * 1000000L;
    else {
      fprintf(stderr, "paint_watch: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (watch.step < 1 || watch.row_count == 0) return 2;

  watch.display = XOpenDisplay(NULL);
  if (!watch.display) {
    fprintf(stderr, "paint_watch: cannot open the display\n");
    return 1;
  }
  if (!XShmQueryExtension(watch.display)) {
    fprintf(stderr, "paint_watch: the X server has no MIT-SHM\n");
    return 1;
  }
  int screen = DefaultScreen(watch.display);
  watch.root = RootWindow(watch.display, screen);
  watch.width = DisplayWidth(watch.display, screen);
  watch.row = XShmCreateImage(watch.display, DefaultVisual(watch.display, screen), DefaultDepth(watch.display, screen),
                              ZPixmap, NULL, &watch.segment, watch.width, 1);
  watch.segment.shmid = shmget(IPC_PRIVATE, watch.row->bytes_per_line, IPC_CREAT | 0600);
  if (watch.segment.shmid < 0) {
    perror("paint_watch: shmget");
    return 1;
  }
  watch.segment.shmaddr = watch.row->data = shmat(watch.segment.shmid, NULL, 0);
  watch.segment.readOnly = False;
  XShmAttach(watch.display, &watch.segment);
  XSync(watch.display, False);
  // Marked for removal now, so that no segment outlives the watcher.
  shmctl(watch.segment.shmid, IPC_RMID, NULL);

  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("ready\n");
  char line[64];
  while (fgets(line, sizeof line, stdin)) {
    long long timeout_ns = 30LL * 1000000000LL;
    if (strncmp(line, "clear", 5) == 0) {
      printf(poll_until(&watch, 0, timeout_ns) < 0 ? "timeout\n" : "clear\n");
    } else if (strncmp(line, "watch", 5) == 0) {
      long long seen = poll_until(&watch, 1, timeout_ns);
      if (seen < 0) printf("timeout\n");
      else printf("seen %lld\n", seen);
    } else {
      printf("unknown\n");
    }
  }
  XShmDetach(watch.display, &watch.segment);
  shmdt(watch.segment.shmaddr);
  XCloseDisplay(watch.display);
  return 0;
}

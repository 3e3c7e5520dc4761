/* Times a program's buffer swaps from outside it: loaded with LD_PRELOAD, it stands in for
 * glXSwapBuffers and writes the wall-clock time (CLOCK_REALTIME, nanoseconds) of each of the first
 * 4096 swaps, in order, as 64-bit numbers into the file named by DV_SWAP_CLOCK_FILE (mapped shared,
 * so a reader sees them while the program runs and after it is killed); then it calls the real one.
 * Built by bench/launch_figures.sh. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#define SWAPS 4096

typedef void (*swap_fn)(void*, unsigned long);

static volatile uint64_t* times;
static uint64_t swaps;
static swap_fn real_swap;

__attribute__((constructor)) static void open_clock(void) {
  const char* path = getenv("DV_SWAP_CLOCK_FILE");
  if (path == NULL || path[0] == '\0') return;
  int fd = open(path, O_RDWR | O_CREAT, 0644);
  if (fd < 0) return;
  if (ftruncate(fd, SWAPS * sizeof(uint64_t)) == 0) {
    void* p = mmap(NULL, SWAPS * sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) times = (volatile uint64_t*)p;
  }
  close(fd);
}

void glXSwapBuffers(void* display, unsigned long drawable) {
  if (real_swap == NULL) real_swap = (swap_fn)dlsym(RTLD_NEXT, "glXSwapBuffers");
  if (real_swap != NULL) real_swap(display, drawable);
  if (times != NULL && swaps < SWAPS) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    times[swaps++] = (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
  }
}

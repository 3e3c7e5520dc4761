/* Counts a program's buffer swaps from outside it: loaded with LD_PRELOAD, it stands in for
 * glXSwapBuffers, adds one to a 64-bit counter kept in the file named by DV_SWAP_COUNT_FILE (mapped
 * shared, so a reader sees it while the program runs and after it is killed) and calls the real one.
 * Built by bench/compare_niviewer.sh. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

typedef void (*swap_fn)(void*, unsigned long);

static volatile uint64_t* counter;
static swap_fn real_swap;

__attribute__((constructor)) static void open_counter(void) {
  const char* path = getenv("DV_SWAP_COUNT_FILE");
  if (path == NULL || path[0] == '\0') return;
  int fd = open(path, O_RDWR | O_CREAT, 0644);
  if (fd < 0) return;
  if (ftruncate(fd, sizeof(uint64_t)) == 0) {
    void* p = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) counter = (volatile uint64_t*)p;
  }
  close(fd);
}

void glXSwapBuffers(void* display, unsigned long drawable) {
  if (real_swap == NULL) real_swap = (swap_fn)dlsym(RTLD_NEXT, "glXSwapBuffers");
  if (counter != NULL) __atomic_add_fetch(counter, 1, __ATOMIC_RELAXED);
  if (real_swap != NULL) real_swap(display, drawable);
}

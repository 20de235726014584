// Counts buffer swaps per drawable in a process it is preloaded into
// (LD_PRELOAD), for bench/video_cpu.sh: each SIGUSR1 appends the counts so far
// to $SWAPCOUNT_FILE, then a line "--". GLX (Qt) and EGL (mpv) swaps.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

static unsigned long ids[64];
static long counts[64];
static int used;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static void bump(unsigned long drawable) {
    pthread_mutex_lock(&lock);
    int i = 0;
    while (i < used && ids[i] != drawable) ++i;
    if (i == used && used < 64) ids[used++] = drawable;
    if (i < used) ++counts[i];
    pthread_mutex_unlock(&lock);
}

static void dump(int sig) {
    (void)sig;
    const char* path = getenv("SWAPCOUNT_FILE");
    FILE* out = path ? fopen(path, "a") : NULL;
    if (!out) return;
    for (int i = 0; i < used; ++i) fprintf(out, "%lx %ld\n", ids[i], counts[i]);
    fprintf(out, "--\n");
    fclose(out);
}

__attribute__((constructor)) static void start(void) { signal(SIGUSR1, dump); }

void glXSwapBuffers(void* dpy, unsigned long drawable) {
    static void (*real)(void*, unsigned long);
    if (!real) real = (void (*)(void*, unsigned long))dlsym(RTLD_NEXT, "glXSwapBuffers");
    bump(drawable);
    real(dpy, drawable);
}

unsigned eglSwapBuffers(void* dpy, void* surface) {
    static unsigned (*real)(void*, void*);
    if (!real) real = (unsigned (*)(void*, void*))dlsym(RTLD_NEXT, "eglSwapBuffers");
    bump((unsigned long)surface);
    return real(dpy, surface);
}

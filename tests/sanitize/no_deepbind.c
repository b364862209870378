// Preloaded into the engine for the sanitizer run. The engine opens extensions
// with RTLD_DEEPBIND, which AddressSanitizer refuses (a library bound to its
// own symbols first would bypass the sanitizer's interceptors); this dlopen
// clears that flag and hands on to the next one.
#define _GNU_SOURCE
#include <dlfcn.h>

void *dlopen(const char *p_file, int p_mode) {
	static void *(*next_dlopen)(const char *, int) = 0;
	if (!next_dlopen) {
		next_dlopen = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
	}
	return next_dlopen(p_file, p_mode & ~RTLD_DEEPBIND);
}

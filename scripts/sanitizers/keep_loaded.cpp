// Linked into every program of the sanitizer build: libraries are never unloaded, so a leak
// inside a system library (Mesa unloads its driver when the X connection closes) still names
// that library at exit and lsan.supp can match it.
extern "C" int dlclose(void*) { return 0; }

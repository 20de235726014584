#include "platform/CrashReport.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEVOR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZEVOR_SANITIZED 1
#endif
#endif

namespace zevor {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
const char* program = "";

// Only async-signal-safe calls from here on: write, prctl, backtrace_symbols_fd.
void put(const char* text) { [[maybe_unused]] auto n = write(STDERR_FILENO, text, strlen(text)); }

void putNumber(unsigned long value, unsigned base = 10) {
    char digits[24];
    int i = sizeof digits;
    digits[--i] = '\0';
    do {
        digits[--i] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value && i > 0);
    put(digits + i);
}

void report(int sig, siginfo_t* info, void*) {
    char thread[17] = {};
    prctl(PR_GET_NAME, thread, 0, 0, 0);
    put("\n");
    put(program);
    put(": arresto per il segnale ");
    putNumber(sig);
    put(" (");
    put(sigabbrev_np(sig) ? sigabbrev_np(sig) : "?");
    put(") nel thread \"");
    put(thread);
    put("\"");
    if (info && info->si_code > 0 && (sig == SIGSEGV || sig == SIGBUS)) {  // a fault, not a kill
        put(", indirizzo 0x");
        putNumber(reinterpret_cast<uintptr_t>(info->si_addr), 16);
    }
    put("\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    // The handler was reset on entry: the signal now ends the process as it
    // would have without us (a fault repeats on return, an abort is raised again).
    if (sig == SIGABRT || (info && info->si_code <= 0)) raise(sig);
}

}  // namespace

void installCrashReport(const char* name) {
#ifndef ZEVOR_SANITIZED
    program = name;
    // backtrace() loads its unwinder on first use, which allocates: not in the handler.
    void* warm[1];
    backtrace(warm, 1);
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);  // the main thread's stack overflowing still gets a report
    struct sigaction sa {};
    sa.sa_sigaction = report;
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) sigaction(sig, &sa, nullptr);
#endif
}

}  // namespace zevor

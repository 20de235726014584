/*
 * Checks that a crash, by a bad write in a named thread or by abort, is reported on the error
 * output and still ends the process with its own signal. Both crashes happen in a child process,
 * so the test run survives them.
 */
#include "platform/CrashReport.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The name is set before the fault so that the report can show it. `volatile` keeps the compiler
// from dropping the write through null, which gives the address 0x0 in the expected text. The join
// is not meant to return.
void crashInAThreadNamed(const char* name) {
    std::thread([name] {
        pthread_setname_np(pthread_self(), name);
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }).join();
}

}  // namespace

TEST(CrashReportDeathTest, AFaultInAnyThreadNamesTheSignalTheThreadAndItsStackThenEndsTheProcess) {
    if (kSanitized) GTEST_SKIP() << "i sanitizzatori riferiscono da sé";
    // Starts the test program afresh for the child instead of just forking, which is the sounder
    // way when threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            zevor::installCrashReport("prova");
            crashInAThreadNamed("zevor.prova");
        },
        testing::KilledBySignal(SIGSEGV),
        "prova: arresto per il segnale 11 \\(SEGV\\) nel thread \"zevor.prova\", indirizzo 0x0\n.*platform_tests\\(\\+0x");
    EXPECT_EXIT(
        {
            zevor::installCrashReport("prova");
            abort();
        },
        testing::KilledBySignal(SIGABRT), "segnale 6 \\(ABRT\\)");
}

// An engaged step allocates nothing: the guidance and control laws run on
// fixed buffers at 50 Hz inside the host's own step.
#include "host/step_driver.h"

#include "tests/support/quiet_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocations{0};
std::atomic<bool> gCounting{false};
} // namespace

// Counting replacements of the global allocation functions of this test program.
// GCC cannot see that these replacements pair malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (gCounting.load()) {
        ++gAllocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// The nothrow form too (std::stable_sort's buffer takes it): otherwise the
// sanitizer's own nothrow new would meet this file's delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (gCounting.load()) {
        ++gAllocations;
    }
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {
// Hunts any heap allocation in the orbital or atmospheric per-step path.
TEST(EngagedStep, AllocatesNothing) {
    for (bool atmospheric : {false, true}) {
        QuietHost host;
        host.setAtmospheric(atmospheric);
        host.startEngagedModule();
        gAllocations = 0;
        gCounting = true;
        for (int i = 1; i <= 200; ++i) {
            opcPreStep(0.02 * i, 0.02, 60000.0);
        }
        gCounting = false;
        EXPECT_EQ(gAllocations.load(), 0) << (atmospheric ? "atmospheric" : "orbital");
        host.stopModule();
    }
}
} // namespace

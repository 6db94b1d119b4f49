#include "platform/cpu/cpu.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <csignal>

namespace {

using namespace qel::cpu;

// Every test leaves the environment as it found it.
class FpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = fpuGetControlWord();
        fegetenv(&env_);
    }
    void TearDown() override {
        fpuLoadControlWord(saved_);
        fesetenv(&env_);
        fedisableexcept(FE_ALL_EXCEPT);
    }
    WORD saved_ = 0;
    fenv_t env_{};
};

// The game's own computation of its word from the word in force.
WORD programWord(WORD current, bool check) {
    WORD w = current;
    w &= static_cast<WORD>(~kFpuPrecisionMask);
    w |= kFpuMaskAll;
    w &= static_cast<WORD>(~kFpuRoundingMask);
    if (check) w &= static_cast<WORD>(~(kFpuMaskInvalid | kFpuMaskZeroDivide | kFpuMaskOverflow | 0x40));
    return w;
}

TEST_F(FpuTest, ProcessDefaultAndRoundTrip) {
    fpuLoadControlWord(kFpuProcessDefault);
    EXPECT_EQ(fpuGetControlWord(), 0x027F);
    EXPECT_EQ(programWord(0x027F, false), 0x007F);
    EXPECT_EQ(programWord(0x037F, false), 0x007F);
    EXPECT_EQ(programWord(0x027F, true), 0x0032);

    const WORD words[] = {0x007F, 0x0032, 0x037F, 0x0C7F, 0x047F, 0x087F, 0x0272};
    for (WORD w : words) {
        fpuLoadControlWord(w);
        EXPECT_EQ(fpuGetControlWord(), w) << std::hex << w;
    }
}

TEST_F(FpuTest, RoundingControlReachesTheEnvironment) {
    struct Case {
        WORD rc;
        int mode;
    } cases[] = {
        {kFpuRoundNearest, FE_TONEAREST},
        {kFpuRoundDown, FE_DOWNWARD},
        {kFpuRoundUp, FE_UPWARD},
        {kFpuRoundTowardZero, FE_TOWARDZERO},
    };
    for (const Case& c : cases) {
        fpuLoadControlWord(static_cast<WORD>(0x007F | c.rc));
        EXPECT_EQ(fegetround(), c.mode);
    }
    volatile float one = 1.0f, three = 3.0f;
    fpuLoadControlWord(0x007F | kFpuRoundDown);
    float down = one / three;
    fpuLoadControlWord(0x007F | kFpuRoundUp);
    float up = one / three;
    fpuLoadControlWord(0x007F);
    EXPECT_LT(down, up);
    // A change made behind the word's back is what the word reports.
    fesetround(FE_UPWARD);
    EXPECT_EQ(fpuGetControlWord() & kFpuRoundingMask, kFpuRoundUp);
}

TEST_F(FpuTest, CheckWordEnablesTheThreeTrapsAndTheDefaultMasksThem) {
    const int three = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
    fpuLoadControlWord(0x0032);
    EXPECT_EQ(fegetexcept() & three, three);
    EXPECT_EQ(fegetexcept() & (FE_UNDERFLOW | FE_INEXACT), 0);
    fpuLoadControlWord(0x007F);
    EXPECT_EQ(fegetexcept() & three, 0);
    // Masked: a division by zero only raises the sticky flag.
    fpuClearExceptions();
    volatile float zero = 0.0f;
    volatile float r = 1.0f / zero;
    (void)r;
    EXPECT_TRUE(fetestexcept(FE_DIVBYZERO));
    fpuClearExceptions();
    EXPECT_FALSE(fetestexcept(FE_ALL_EXCEPT));
}

void onFpe(int) { std::_Exit(42); }

TEST_F(FpuTest, UnmaskedZeroDivideTraps) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::signal(SIGFPE, onFpe);  // our own handler: also under the sanitizers
            fpuLoadControlWord(0x0032);
            volatile float zero = 0.0f;
            volatile float r = 1.0f / zero;
            (void)r;
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(42), "");
}

TEST(CpuFeatures, ProbesAnswer) {
#if defined(__x86_64__)
    EXPECT_TRUE(CpuHasSSE());  // every x86-64 processor has SSE
#endif
    (void)CpuHas3DNow();  // no longer present on current processors; only must not crash
}

}  // namespace

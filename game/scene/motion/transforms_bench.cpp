// Motion steps per second of accelerated world transforms: every update each
// object is commanded (translation and rotation acceleration), braked where
// nothing drives it, advanced by one motion step and its world matrix rebuilt.
#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/scene/motion/worldtransform.h"

namespace {

// The objects live in separate heap blocks behind pointers. Start positions form a grid 100 wide,
// so object 250 begins at (50, 2, 0).
std::vector<std::unique_ptr<cssWorldTransform>> makeObjects(int n) {
    std::vector<std::unique_ptr<cssWorldTransform>> objects;
    objects.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto w = std::make_unique<cssWorldTransform>();
        w->bIsAccelerated = 1;
        w->bIsBreaked = 1;
        w->TranslationVector = D3DVECTOR(static_cast<float>(i % 100), static_cast<float>(i / 100), 0.0f);
        w->fTranslationSpeedMax = 5.0f;
        w->vUpdWorldMatrix();
        objects.push_back(std::move(w));
    }
    return objects;
}

void BM_MotionStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto objects = makeObjects(n);
    int tick = 0;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            cssWorldTransform& w = *objects[static_cast<size_t>(i)];
            // half the objects are driven each update, the others brake
            if (((i + tick) & 1) == 0) {
                w.rTranslationAccel = D3DVECTOR(0.01f, 0.0f, 0.02f);
                w.rRotationAccel = D3DVECTOR(0.0f, 0.001f, 0.0f);
            }
            // The brake must run between the command and the motion step, because it acts only
            // where the translation acceleration is still null. Undriven objects meet that
            // condition because vUpdWorldMatrix cleared the acceleration at the end of the
            // previous update. Object 0 is driven on ticks 0, 2 and 4 and left to the brake on 1
            // and 3.
            w.vUpdTranslationScaling(1.0f);
            w.vUpdMotion(1.0f, nullptr);
            w.vUpdWorldMatrix();
        }
        ++tick;
        // Forces the written matrices to count as used, so the compiler cannot drop the work.
        benchmark::ClobberMemory();
    }
    // One item is one object's step, while the counter below counts whole passes over all n
    // objects.
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["updates_of_all_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MotionStep)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MoveToSteering(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto objects = makeObjects(n);
    const D3DVECTOR target(500.0f, 300.0f, 200.0f), still(0.0f, 0.0f, 0.0f);
    for (auto _ : state) {
        for (auto& w : objects) {
            // With no distance cache the distance is measured on each call. Object 0 starts about
            // 616 units away and moves at most 5 per update, so it steers for well over 100
            // updates. Once arrived, nothing is commanded and the brake takes over.
            w->iMoveTo(target, 5.0f, still, 0.0f, nullptr);
            w->vUpdTranslationScaling(1.0f);
            w->vUpdMotion(1.0f, nullptr);
            w->vUpdWorldMatrix();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MoveToSteering)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

QEL_BENCHMARK_MAIN()

// The program's random numbers, the same whatever the toolkit beneath.
#include "platform/environment.h"

#include <chrono>
#include <random>
#include <utility>

namespace platform {

namespace {

std::mt19937 engine;
std::function<float()> randomSource;

} // namespace

void Randomize() {
    if (!randomSource)
        engine.seed(static_cast<std::mt19937::result_type>(
            std::chrono::system_clock::now().time_since_epoch().count()));
}

float Rnd() {
    if (randomSource)
        return randomSource();
    // 24 random bits fit a float's mantissa exactly, so no value rounds up to 1.
    return static_cast<float>(engine() >> 8) / 16777216.0f;
}

void SetRandomSource(std::function<float()> source) {
    randomSource = std::move(source);
}

void ResetRandomNumbers() {
    engine.seed(std::mt19937::default_seed);
    randomSource = nullptr;
}

} // namespace platform

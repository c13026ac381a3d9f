// What the program takes from its surroundings: its own folder and the clock's random numbers.
#include "platform/qtaccess.h"
#include "platform/toolkit.h"

#include <QCoreApplication>
#include <chrono>
#include <random>

namespace platform {

namespace {

std::string appPath;
std::mt19937 engine;
std::function<float()> randomSource;

} // namespace

std::string AppPath() {
    if (appPath.empty())
        return QCoreApplication::applicationDirPath().toStdString();
    return appPath;
}

void SetAppPath(const std::string& path) {
    appPath = path;
}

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

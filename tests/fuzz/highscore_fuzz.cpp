// Any contents of hscore.txt: reading gives the first four bytes and changes nothing, saving
// replaces exactly those four bytes, and the value saved reads back.
#include "fuzz_app.h"
#include "highscore/highscore.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {
QString highscorePath;

// Little-endian, the missing high bytes zero.
std::int32_t FourBytes(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
    return qFromLittleEndian<std::int32_t>(bytes.data());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    highscorePath = StartFuzzApp() + "/hscore.txt";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray contents(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    WriteInput(highscorePath, contents);

    Require(GetHighscore() == FourBytes(data, size), "the best is the first four bytes");
    Require(ReadBack(highscorePath) == contents, "reading leaves the file as it was");

    // The last four bytes, so that every value, zero and negative ones too, gets saved.
    const std::size_t tail = size - std::min<std::size_t>(size, 4);
    const std::int32_t score = FourBytes(data + tail, size - tail);
    SaveHighscore(score);

    const QByteArray saved = ReadBack(highscorePath);
    std::array<char, 4> expected{};
    qToLittleEndian(score, expected.data());
    Require(saved.size() == std::max<qsizetype>(4, contents.size()),
            "the file grows to four bytes");
    Require(saved.first(4) == QByteArray(expected.data(), 4),
            "the first four bytes hold the saved value");
    Require(saved.sliced(4) == contents.mid(4), "the bytes after the fourth are kept");
    Require(GetHighscore() == score, "the saved value reads back");
    Require(frmMain->lblMoves.Caption() == "# moves: 0\r\nHighscore: " + std::to_string(score),
            "the label shows the saved value");
    return 0;
}

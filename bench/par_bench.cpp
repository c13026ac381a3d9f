// The search for a board's fewest slides: its time, on the boards farthest from home, on the
// board it takes longest over and on a board that no slides win, and the most heap it holds at
// once.
#include "board/geometry.h"
#include "board/par.h"
#include "board/tiles.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <optional>
#include <vector>

namespace {

std::size_t liveBytes = 0;
std::size_t peakBytes = 0;

} // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size);
    if (!block)
        throw std::bad_alloc();
    liveBytes += malloc_usable_size(block);
    peakBytes = std::max(peakBytes, liveBytes);
    return block;
}

void operator delete(void* block) noexcept {
    if (block)
        liveBytes -= malloc_usable_size(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}

namespace {

// A board as the puzzle's literature writes it: rows from the top, the home layout being
// 1 2 3 / 4 5 6 / 7 8 0 with 0 the gap. Laid out here by column, entry 3 * column + row.
std::vector<TileRec> FromRows(const std::array<int, kCellCount>& rows) {
    std::vector<TileRec> tiles(kCellCount);
    for (int at = 0; at < kCellCount; ++at) {
        const int piece = rows[at];
        const int home = piece == 0 ? kCellCount - 1 : piece - 1;
        const int entry = kCellsPerSide * (home % kCellsPerSide) + home / kCellsPerSide;
        tiles[entry] = TileRec{kCellSize * (at % kCellsPerSide), kCellSize * (at / kCellsPerSide),
                               kCellSize, kCellSize, static_cast<std::uint8_t>(piece == 0 ? 0 : 1)};
    }
    return tiles;
}

// A board as the game keeps it: the entry standing at each cell (3 * column + row), entry 8
// being the gap.
std::vector<TileRec> FromCells(const std::array<int, kCellCount>& cells) {
    std::vector<TileRec> tiles(kCellCount);
    for (int cell = 0; cell < kCellCount; ++cell) {
        const int entry = cells[cell];
        tiles[entry] = TileRec{kCellSize * (cell / kCellsPerSide),
                               kCellSize * (cell % kCellsPerSide), kCellSize, kCellSize,
                               static_cast<std::uint8_t>(entry == kCellCount - 1 ? 0 : 1)};
    }
    return tiles;
}

struct Board {
    const char* name;
    std::vector<TileRec> tiles;
    std::optional<std::int32_t> slides;
};

const std::vector<Board>& Boards() {
    static const std::vector<Board> boards = {
        {"farthest", FromRows({8, 6, 7, 2, 5, 4, 3, 0, 1}), 31},
        {"farthest_other", FromRows({6, 4, 7, 8, 5, 0, 3, 2, 1}), 31},
        {"unwinnable", FromRows({2, 1, 3, 4, 5, 6, 7, 8, 0}), std::nullopt},
        {"one_slide", FromRows({1, 2, 3, 4, 5, 6, 7, 0, 8}), 1},
        // The winnable board that the search takes longest over: a breadth-first walk of every
        // board from home puts it 29 slides away.
        {"slowest", FromCells({4, 8, 2, 7, 5, 1, 6, 3, 0}), 29},
    };
    return boards;
}

void BM_CountFewestSlides(benchmark::State& state) {
    const Board& board = Boards()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(board.name);
    for (auto _ : state) {
        const std::optional<std::int32_t> slides = CountFewestSlides(board.tiles);
        if (slides != board.slides)
            state.SkipWithError("the search found another count");
        benchmark::DoNotOptimize(slides);
    }
    peakBytes = liveBytes;
    CountFewestSlides(board.tiles);
    state.counters["peak_heap_KiB"] = static_cast<double>(peakBytes - liveBytes) / 1024;
}
BENCHMARK(BM_CountFewestSlides)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

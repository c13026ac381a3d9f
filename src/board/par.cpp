#include "board/par.h"

#include "board/geometry.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// A board as the entry standing at each cell (3 * column + row), four bits a cell, with the
// gap's cell in the four bits above them.
using Board = std::uint64_t;
constexpr int kCellBits = 4;
constexpr Board kCellMask = 0xF;
constexpr int kGapShift = kCellBits * kCellCount;
constexpr Board kWithoutGapCell = (Board{1} << kGapShift) - 1;

constexpr std::array<std::uint32_t, kCellCount> Factorials() {
    std::array<std::uint32_t, kCellCount> weight{};
    std::uint32_t f = 1;
    for (int i = kCellCount - 1; i >= 0; --i) {
        weight[i] = f;
        f *= static_cast<std::uint32_t>(kCellCount - i);
    }
    return weight;
}

// Weight of each cell's digit in the rank, and the count of ranks.
constexpr std::array<std::uint32_t, kCellCount> kWeight = Factorials();
constexpr std::uint32_t kArrangements = kWeight[0] * kCellCount;

int EntryAt(Board board, int cell) {
    return static_cast<int>((board >> (kCellBits * cell)) & kCellMask);
}

int GapCell(Board board) {
    return static_cast<int>(board >> kGapShift);
}

// The bits set in every mask of entries: a table, since the processor need not count bits
// itself.
constexpr std::array<std::uint8_t, 1u << kCellCount> OnesBelow() {
    std::array<std::uint8_t, 1u << kCellCount> ones{};
    for (unsigned mask = 1; mask < ones.size(); ++mask)
        ones[mask] = static_cast<std::uint8_t>(ones[mask >> 1] + (mask & 1));
    return ones;
}
constexpr std::array<std::uint8_t, 1u << kCellCount> kOnes = OnesBelow();

// The arrangement's place among all orders of the entries over the cells.
std::uint32_t Rank(Board board) {
    constexpr unsigned kAll = (1u << kCellCount) - 1;
    std::uint32_t rank = 0;
    unsigned used = 0;
    for (int cell = 0; cell < kCellCount; ++cell) {
        const unsigned bit = 1u << EntryAt(board, cell);
        rank += kOnes[~used & kAll & (bit - 1)] * kWeight[cell];
        used |= bit;
    }
    return rank;
}

Board Slide(Board board, int from) {
    const int to = GapCell(board);
    const Board entry = EntryAt(board, from);
    const Board gap = EntryAt(board, to);
    board &= ~((kCellMask << (kCellBits * from)) | (kCellMask << (kCellBits * to)));
    board |= (entry << (kCellBits * to)) | (gap << (kCellBits * from));
    return (board & kWithoutGapCell) | (Board(from) << kGapShift);
}

// Every entry at its home cell, the gap's entry among them.
Board Home(Board board) {
    const int gap = EntryAt(board, GapCell(board));
    Board home = Board(gap) << kGapShift;
    for (int cell = 0; cell < kCellCount; ++cell)
        home |= Board(cell) << (kCellBits * cell);
    return home;
}

Board BoardOf(const std::vector<TileRec>& tiles) {
    Board board = 0;
    for (std::int16_t i = 0; i < kCellCount; ++i) {
        const int cell = kCellsPerSide * ColumnOf(tiles[i]) + RowOf(tiles[i]);
        board |= Board(i) << (kCellBits * cell);
        if (tiles[i].Number == 0)
            board |= Board(cell) << kGapShift;
    }
    return board;
}

// The boards one search has reached: one bit for every arrangement, and those of its last
// depth.
struct Search {
    explicit Search(Board from) : seen(kArrangements, false), depth{from} {
        seen[Rank(from)] = true;
    }
    std::vector<bool> seen;
    std::vector<Board> depth;
};

// Takes the search one slide deeper; true when that reaches a board the other search has seen.
bool Deepen(Search& search, const Search& other) {
    std::vector<Board> next;
    for (const Board board : search.depth) {
        const int gap = GapCell(board);
        const int column = gap / kCellsPerSide;
        const int row = gap % kCellsPerSide;
        std::array<int, 4> beside{};
        int count = 0;
        if (column > 0)
            beside[count++] = gap - kCellsPerSide;
        if (column < kCellsPerSide - 1)
            beside[count++] = gap + kCellsPerSide;
        if (row > 0)
            beside[count++] = gap - 1;
        if (row < kCellsPerSide - 1)
            beside[count++] = gap + 1;
        for (int i = 0; i < count; ++i) {
            const Board slid = Slide(board, beside[i]);
            const std::uint32_t rank = Rank(slid);
            if (search.seen[rank])
                continue;
            if (other.seen[rank])
                return true;
            search.seen[rank] = true;
            next.push_back(slid);
        }
    }
    search.depth = std::move(next);
    return false;
}

} // namespace

std::optional<std::int32_t> CountFewestSlides(const std::vector<TileRec>& tiles) {
    const Board start = BoardOf(tiles);
    if ((start & kWithoutGapCell) == (Home(start) & kWithoutGapCell))
        return 0;
    // One search from the board and one from home, each time the one with fewer boards to go on
    // from taken a slide deeper. The first board that both have seen lies on a shortest way,
    // as many slides long as the two depths together.
    Search forward(start);
    Search backward(Home(start));
    std::int32_t slides = 0;
    while (!forward.depth.empty() && !backward.depth.empty()) {
        ++slides;
        const bool met = forward.depth.size() <= backward.depth.size() ? Deepen(forward, backward)
                                                                       : Deepen(backward, forward);
        if (met)
            return slides;
    }
    // One side has reached every board that slides can, the other's none among them.
    return std::nullopt;
}

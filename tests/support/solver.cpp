/*
 * Finds shortest solutions of the 3 x 3 board by searching breadth first outwards from home, since
 * slides can be undone and distances from home are also distances to it. The first query for a gap
 * entry fills a table with one distance per arrangement, indexed by rank, and later queries reuse
 * it. A board is turned into the entry at each cell, ranked and looked up; a solution is then read
 * off by walking down the distances.
 */
#include "solver.h"

#include "board_support.h"

#include <array>
#include <bit>
#include <cstdint>
#include <utility>

namespace {

constexpr int kStates = 362880; // 9!
constexpr std::uint8_t kUnreached = 0xFF;

using Cells = std::array<std::uint8_t, 9>; // entry standing at each cell

// Numbers a permutation by its lexicographic position: each entry counts the smaller ones not yet
// used, weighted by the factorial of the places left. Home gives 0, and home with its last two
// entries swapped gives 1. Entries must be distinct and below 9, or ranks collide.
int Rank(const Cells& cells) {
    static constexpr int factorial[9] = {40320, 5040, 720, 120, 24, 6, 2, 1, 1};
    int rank = 0;
    unsigned used = 0;
    for (int i = 0; i < 9; ++i) {
        const unsigned bit = 1u << cells[i];
        rank += (cells[i] - std::popcount(used & (bit - 1))) * factorial[i];
        used |= bit;
    }
    return rank;
}

// Slides from home of every board with the given gap entry, and a board that the search reached
// last, so the most slides from home; computed once per gap entry.
struct Reach {
    std::vector<std::uint8_t> distance;
    Cells farthest;
};

const Reach& ReachFromHome(int gap) {
    static std::array<Reach, 9> reaches;
    Reach& reach = reaches[gap];
    std::vector<std::uint8_t>& distance = reach.distance;
    if (!distance.empty())
        return reach;
    distance.assign(kStates, kUnreached);
    struct Reached {
        Cells cells;
        int gapCell;
        std::uint8_t slides;
    };
    std::vector<Reached> queue;
    // A slide swaps the gap with a neighbour, which ties the permutation's parity to the gap's
    // cell, so just half of the arrangements can be reached.
    queue.reserve(kStates / 2);
    Cells home;
    for (int n = 0; n < 9; ++n)
        home[n] = static_cast<std::uint8_t>(n);
    distance[Rank(home)] = 0;
    queue.push_back({home, gap, 0});
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const auto [cells, at, slides] = queue[head];
        for (const Cell next : Neighbours(CellAt(at))) {
            const int to = IndexOf(next);
            Cells slid = cells;
            std::swap(slid[at], slid[to]);
            std::uint8_t& seen = distance[Rank(slid)];
            // The queue runs in order of slides, so the first arrival is by a shortest path and is
            // never overwritten.
            if (seen == kUnreached) {
                seen = static_cast<std::uint8_t>(slides + 1);
                queue.push_back({slid, to, seen});
            }
        }
    }
    reach.farthest = queue.back().cells;
    return reach;
}

const std::vector<std::uint8_t>& SlideDistances(int gap) {
    return ReachFromHome(gap).distance;
}

struct Position {
    Cells cells;
    int gap;     // the gap's entry
    int gapCell; // the cell it stands at
};

Position PositionOf(const std::vector<TileRec>& tiles) {
    Position position{};
    for (int i = 0; i < 9; ++i) {
        // X 160 and Y 80 give cell 3 * 2 + 1 = 7.
        const int cell = 3 * (tiles[i].X / kCell) + tiles[i].Y / kCell;
        position.cells[cell] = static_cast<std::uint8_t>(i);
        if (tiles[i].Number == 0) {
            position.gap = i;
            position.gapCell = cell;
        }
    }
    return position;
}

} // namespace

int SlidesFromHome(const std::vector<TileRec>& tiles) {
    const Position position = PositionOf(tiles);
    const std::uint8_t distance = SlideDistances(position.gap)[Rank(position.cells)];
    return distance == kUnreached ? -1 : distance;
}

std::vector<TileRec> FarthestBoard(int gap) {
    const Cells& cells = ReachFromHome(gap).farthest;
    std::vector<TileRec> tiles(9);
    for (int cell = 0; cell < 9; ++cell) {
        const int entry = cells[cell];
        // The + 1 keeps entry 0 from looking like the gap when another entry is.
        tiles[entry] = TileRec{kCell * (cell / 3), kCell * (cell % 3), kCell, kCell,
                               static_cast<std::uint8_t>(entry == gap ? 0 : entry + 1)};
    }
    return tiles;
}

std::optional<std::vector<int>> SolvingPresses(const std::vector<TileRec>& tiles) {
    Position position = PositionOf(tiles);
    const std::vector<std::uint8_t>& distance = SlideDistances(position.gap);
    std::uint8_t left = distance[Rank(position.cells)];
    if (left == kUnreached)
        return std::nullopt;
    std::vector<int> presses;
    // Each step presses a neighbour of the gap whose slide comes one nearer home.
    while (left > 0) {
        for (const Cell next : Neighbours(CellAt(position.gapCell))) {
            const int to = IndexOf(next);
            Cells slid = position.cells;
            std::swap(slid[position.gapCell], slid[to]);
            // Such a neighbour exists for every reached board but home, as its distance was set
            // from one.
            if (distance[Rank(slid)] == left - 1) {
                presses.push_back(to);
                position.cells = slid;
                position.gapCell = to;
                --left;
                break;
            }
        }
    }
    return presses;
}

// The rows of a test table print as their names in gtest's output. A file whose rows live in
// a namespace of its own brings the printer in with `using ::PrintTo;` there, for gtest finds
// it by the row's namespace.
#pragma once

#include <ostream>

template <class Row>
requires requires(const Row& row, std::ostream& out) {
    out << row.name;
}
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

#pragma once

#include <cstddef>

// Counts the heap bytes that the program holds, through malloc and its siblings, so that a
// benchmark can report the peak memory of one call. Sanitizer builds bring allocators of
// their own; there nothing is counted and counting() is false.
namespace PeakHeap {

bool counting();

struct Sample {
    std::size_t peak = 0;     // the most held at once since the scope began, above its start
    std::size_t retained = 0; // what is still held, above the start (the call's result)
};

// Measures from its creation on.
class Scope {
public:
    Scope();
    Sample sample() const;

private:
    std::size_t start_;
};

} // namespace PeakHeap

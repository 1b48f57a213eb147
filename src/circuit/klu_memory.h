// Memory for KLU that is used again: the blocks KLU frees are kept by size
// and handed out again when it asks for that size.  Every new pivot order
// makes KLU build its factors in new blocks, and a fit orders its matrix
// anew at every evaluation; with the blocks kept, those evaluations
// allocate nothing once their sizes have been met.
//
// Sizes are rounded up to 16 bytes.  At most kKluMemoryLists different
// sizes and kKluMemoryKept bytes are kept; a block beyond those goes back
// to the C library.  Single-threaded, as the program is.
#pragma once

#include <cstddef>

constexpr int kKluMemoryLists = 64;
constexpr std::size_t kKluMemoryKept = std::size_t(64) << 20;

// Makes KLU, and the SuiteSparse routines it calls, take their memory
// through these lists (SuiteSparse_config's memory functions).  Must run
// before any of them allocates; a second call does nothing.
void klu_memory_install();

// Blocks taken from the C library so far: stays the same while KLU reuses
// its blocks.
long klu_memory_fresh_blocks();

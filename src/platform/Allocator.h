#pragma once
// How the C library's allocator is set for this process: called first thing
// in main(), before any thread starts.

namespace zevor {

// Blocks of at least this many bytes are mapped on their own and go back to
// the system as soon as they are freed.
inline constexpr int kMappedBlockBytes = 1 << 20;

// Bounds the allocator: at most eight arenas (glibc makes up to eight a core
// for contending threads and keeps them all, so every movie's player threads
// left memory behind; fewer slows the decoders' start on shared locks), and
// a fixed threshold for mapped blocks. glibc raises that threshold to the
// largest block freed so far, so after the first picture buffers (megabytes
// each, a movie's decoder and renderer make dozens) every later one came from
// the arenas, where a freed one stays as long as anything above it lives.
void boundAllocator();

}  // namespace zevor

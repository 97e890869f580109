#pragma once

// How our PNG files record the stripes their image data was deflated in, so that a reader can
// inflate and unfilter them side by side. The record is a private ancillary chunk placed before
// IDAT and marked not safe to copy: other readers skip it, and an editor that rewrites the image
// data must drop it. Its data, big-endian:
//   u8  version (1)
//   u32 stripe count N (at least 1)
//   N × { u32 deflated length, u32 rows }
// The single IDAT chunk holds the zlib header (2 bytes), the stripes in order, each a run of raw
// deflate blocks ending byte-aligned at a block boundary that refers to nothing before it, and
// the Adler-32 of all filtered rows. Every stripe after the first starts with a row filtered by
// None or Sub, so it unfilters without the row above. A reader checks all of this and, when
// anything does not add up, reads the file the ordinary way.

namespace orvixel::pngstripes {

inline constexpr char kChunkType[5] = "stRP";
inline constexpr unsigned char kVersion = 1;
inline constexpr int kHeaderBytes = 5;  // version and count
inline constexpr int kEntryBytes = 8;   // length and rows

}  // namespace orvixel::pngstripes

#include "platform/bmpcheck.h"

#include <climits>
#include <cstdlib>
#include <optional>

namespace platform {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kCoreHeaderBytes = 12;
constexpr std::uint32_t kV4HeaderBytes = 108;

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3 };

struct Header {
    std::int64_t width;
    std::int64_t rows;
    std::uint32_t bitCount;
    std::uint32_t compression;
    std::int64_t pixelData;
};

// A little-endian unsigned value of size bytes; the caller has checked that they exist.
std::uint32_t Le(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + i];
    return value;
}

bool IsHeaderSize(std::uint32_t size) {
    // Qt reads any other size as the 12-byte layout, so its fields would be misread.
    return size == kCoreHeaderBytes || size == 40 || size == 64 || size == kV4HeaderBytes ||
           size == 124;
}

// The combinations of depth and compression that Qt decodes.
bool IsKnownEncoding(std::uint32_t bitCount, std::uint32_t compression) {
    switch (compression) {
    case kRgb:
        return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
               bitCount == 24 || bitCount == 32;
    case kRle8:
        return bitCount == 8;
    case kRle4:
        return bitCount == 4;
    case kBitfields:
        return bitCount == 16 || bitCount == 32;
    default:
        return false;
    }
}

std::optional<Header> ReadHeader(std::span<const std::uint8_t> file) {
    if (file.size() < kFileHeaderBytes + 4 || file[0] != 'B' || file[1] != 'M')
        return std::nullopt;
    const std::uint32_t infoSize = Le(file, 14, 4);
    if (!IsHeaderSize(infoSize) || file.size() < kFileHeaderBytes + infoSize)
        return std::nullopt;
    const bool core = infoSize == kCoreHeaderBytes;
    // Qt reads the old header's sides as signed 16-bit values.
    const std::int64_t width = core ? std::int16_t(Le(file, 18, 2)) : std::int32_t(Le(file, 18, 4));
    const std::int64_t height =
        core ? std::int16_t(Le(file, 20, 2)) : std::int32_t(Le(file, 22, 4));
    const std::uint32_t planes = Le(file, core ? 22 : 26, 2);
    const std::uint32_t bitCount = Le(file, core ? 24 : 28, 2);
    const std::uint32_t compression = core ? kRgb : Le(file, 30, 4);
    const std::uint32_t colorsUsed = core ? 0 : Le(file, 46, 4);
    if (width <= 0 || height == 0 || height == INT_MIN || planes != 1 ||
        !IsKnownEncoding(bitCount, compression))
        return std::nullopt;

    // What Qt reads between the header and the pixel data must end before the pixel data,
    // or Qt takes the pixels for it and then runs out of pixels.
    std::int64_t tableBytes = 0;
    if (bitCount <= 8) {
        const std::int64_t colors = colorsUsed != 0 ? colorsUsed : std::int64_t{1} << bitCount;
        if (colors > 256)
            return std::nullopt;
        tableBytes = colors * (core ? 3 : 4);
    } else if (compression == kBitfields && infoSize < kV4HeaderBytes) {
        tableBytes = 3 * 4;
    }
    // The pixel data of a picture within the bound starts well before the bound.
    const std::int64_t pixelData = Le(file, 10, 4);
    if (std::int64_t{kFileHeaderBytes} + infoSize + tableBytes > pixelData ||
        pixelData > kMaxPictureBytes)
        return std::nullopt;
    // Refused before anything of the size is allocated; the sides are below 2^31, so the
    // product fits.
    const std::int64_t rows = std::abs(height);
    if (width * rows > kMaxPictureBytes / 4)
        return std::nullopt;
    return Header{width, rows, bitCount, compression, pixelData};
}

bool IsRle(const Header& header) {
    return header.compression == kRle8 || header.compression == kRle4;
}

std::int64_t Stride(const Header& header) {
    return (header.width * header.bitCount + 31) / 32 * 4;
}

// Walks a run-length stream as Qt decodes it. Every command moves forward, so a pixel that is
// passed over stays unset for good: a row that ends early, a move (delta) or an end of the
// bitmap before the last pixel each leave pixels unset.
bool IsCompleteRle(std::span<const std::uint8_t> stream, const Header& header) {
    constexpr std::uint8_t kEndOfLine = 0;
    constexpr std::uint8_t kEndOfBitmap = 1;
    constexpr std::uint8_t kDelta = 2;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::size_t at = 0;
    while (at + 2 <= stream.size()) {
        const std::uint8_t count = stream[at];
        const std::uint8_t code = stream[at + 1];
        at += 2;
        if (count > 0) {
            // One colour (RLE4: two alternating) repeated count times. A run may not pass
            // the row's end: Qt would cut it short or write it into another row.
            if (x + count > header.width)
                return false;
            x += count;
        } else if (code == kEndOfLine) {
            if (x != header.width)
                return false;
            x = 0;
            if (++y == header.rows)
                return true;
        } else if (code == kEndOfBitmap) {
            return x == header.width && y == header.rows - 1;
        } else if (code == kDelta) {
            return false;
        } else {
            // code pixels given one by one, padded to a 16-bit boundary.
            const std::size_t bytes = header.bitCount == 8 ? code : (code + 1u) / 2;
            at += bytes + bytes % 2;
            if (at > stream.size() || x + code > header.width)
                return false;
            x += code;
        }
    }
    return false;
}

} // namespace

std::int64_t BmpFileBytes(std::span<const std::uint8_t> header) {
    const std::optional<Header> read = ReadHeader(header);
    if (!read)
        return 0;
    // A complete stream spends at most two bytes a pixel (a run of one, or a pixel of an
    // absolute run with its share of the run's escape and padding), one end of line a row,
    // and the end of the bitmap.
    if (IsRle(*read))
        return read->pixelData + read->rows * (2 * read->width + 2) + 2;
    return read->pixelData + read->rows * Stride(*read);
}

std::optional<BmpSides> CompleteBmpSides(std::span<const std::uint8_t> file) {
    const std::optional<Header> header = ReadHeader(file);
    if (!header || header->pixelData > std::int64_t(file.size()))
        return std::nullopt;
    const std::span<const std::uint8_t> pixels = file.subspan(header->pixelData);
    const bool complete = IsRle(*header)
                              ? IsCompleteRle(pixels, *header)
                              : header->rows * Stride(*header) <= std::int64_t(pixels.size());
    if (!complete)
        return std::nullopt;
    return BmpSides{header->width, header->rows};
}

bool IsCompleteBmp(std::span<const std::uint8_t> file) {
    return CompleteBmpSides(file).has_value();
}

} // namespace platform

// BMP files put together field by field, for the files that Qt's writer cannot make. Header
// only and on QtCore alone, so that the seed writer of the fuzz targets uses it too.
#pragma once

#include <QByteArray>
#include <QtEndian>
#include <array>
#include <cstdint>

// Appends the bytes of value, least significant first.
template <class T> void AppendLittleEndian(QByteArray& bytes, T value) {
    char le[sizeof(T)];
    qToLittleEndian(value, le);
    bytes.append(le, sizeof le);
}

struct BmpFields {
    // 12 (the old OS/2 header), 40, or 108 (V4, which holds the colour masks itself).
    std::uint32_t headerBytes = 40;
    std::int32_t width = 240;
    std::int32_t height = 240;
    std::uint16_t bitCount = 8;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::array<std::uint32_t, 4> masks = {}; // red, green, blue, alpha; V4 only
    QByteArray palette = {};                 // the bytes between the header and the pixel data
    QByteArray pixels = {};
};

inline QByteArray BmpFile(const BmpFields& f) {
    const std::uint32_t pixelData = 14 + f.headerBytes + f.palette.size();
    QByteArray bytes("BM");
    AppendLittleEndian<std::uint32_t>(bytes, pixelData + f.pixels.size());
    AppendLittleEndian<std::uint32_t>(bytes, 0);
    AppendLittleEndian<std::uint32_t>(bytes, pixelData);
    AppendLittleEndian<std::uint32_t>(bytes, f.headerBytes);
    if (f.headerBytes == 12) {
        AppendLittleEndian<std::uint16_t>(bytes, f.width);
        AppendLittleEndian<std::uint16_t>(bytes, f.height);
        AppendLittleEndian<std::uint16_t>(bytes, 1);
        AppendLittleEndian<std::uint16_t>(bytes, f.bitCount);
        return bytes + f.palette + f.pixels;
    }
    AppendLittleEndian<std::int32_t>(bytes, f.width);
    AppendLittleEndian<std::int32_t>(bytes, f.height);
    AppendLittleEndian<std::uint16_t>(bytes, 1);
    AppendLittleEndian<std::uint16_t>(bytes, f.bitCount);
    AppendLittleEndian<std::uint32_t>(bytes, f.compression);
    AppendLittleEndian<std::uint32_t>(bytes, f.compression == 0 ? 0 : f.pixels.size());
    AppendLittleEndian<std::int32_t>(bytes, 2835);
    AppendLittleEndian<std::int32_t>(bytes, 2835);
    AppendLittleEndian<std::uint32_t>(bytes, f.colorsUsed);
    AppendLittleEndian<std::uint32_t>(bytes, 0);
    if (f.headerBytes > 40) {
        for (const std::uint32_t mask : f.masks)
            AppendLittleEndian<std::uint32_t>(bytes, mask);
        // sRGB, then the end points and gammas that it leaves unused.
        AppendLittleEndian<std::uint32_t>(bytes, 0x73524742);
        bytes.append(f.headerBytes - 40 - 16 - 4, '\0');
    }
    return bytes + f.palette + f.pixels;
}

// Photos made into board pictures by the Windows Imaging Component in the child process, which
// is this very test program started again.
#include "platform/bmpcheck.h"
#include "platform/boardpicture.h"
#include "wintest.h"

#include <algorithm>
#include <array>
#include <functional>
#include <wincodec.h>

using namespace platform;
using namespace wintest;

namespace {

// A colour of 8-bit blue, green, red and alpha, not premultiplied.
struct Bgra {
    std::uint8_t b, g, r, a;
};

// A picture drawn by the given rule, encoded by the system's own encoder: a PNG unless asked.
void WritePng(const std::string& path, UINT width, UINT height,
              const std::function<Bgra(UINT, UINT)>& colour,
              const GUID& container = GUID_ContainerFormatPng) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    std::vector<std::uint8_t> pixels(std::size_t{4} * width * height);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            const Bgra c = colour(x, y);
            std::uint8_t* p = pixels.data() + 4 * (std::size_t{y} * width + x);
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = c.a;
        }
    }
    const bool alpha = container == GUID_ContainerFormatPng;
    if (!alpha) {
        // Three bytes a pixel, as a JPEG holds them.
        for (std::size_t n = 0; n < std::size_t{width} * height; ++n)
            std::copy_n(pixels.begin() + 4 * n, 3, pixels.begin() + 3 * n);
        pixels.resize(std::size_t{3} * width * height);
    }
    const WICPixelFormatGUID wanted =
        alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    WICPixelFormatGUID format = wanted;
    const bool written =
        SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(
            stream->InitializeFromFilename(platform::win32::Wide(path).c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(container, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) &&
        SUCCEEDED(frame->Initialize(nullptr)) && SUCCEEDED(frame->SetSize(width, height)) &&
        SUCCEEDED(frame->SetPixelFormat(&format)) && format == wanted &&
        SUCCEEDED(frame->WritePixels(height, (alpha ? 4 : 3) * width, UINT(pixels.size()),
                                     pixels.data())) &&
        SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    for (IUnknown* made : std::initializer_list<IUnknown*>{frame, encoder, stream, factory}) {
        if (made)
            made->Release();
    }
    CoUninitialize();
    ASSERT_TRUE(written) << path;
}

// The pixel of a bottom-up 24-bit BMP at column x and row y from the top, as blue, green, red.
std::array<int, 3> PixelAt(const Bytes& bmp, int x, int y) {
    const std::size_t rowBytes = (240 * 3 + 3) & ~3u;
    const std::uint8_t* p = bmp.data() + 54 + rowBytes * std::size_t(239 - y) + 3 * std::size_t(x);
    return {p[0], p[1], p[2]};
}

BoardPicture Made(const std::string& path, bool refuseBmp) {
    const PictureFile file(path);
    EXPECT_EQ(file.status(), PictureFile::kOpen);
    return MakeBoardPicture(file, 240, refuseBmp, "Making a puzzle picture…");
}

bool Near(std::array<int, 3> pixel, std::array<int, 3> expected) {
    for (int n = 0; n < 3; ++n) {
        if (std::abs(pixel[n] - expected[n]) > 8)
            return false;
    }
    return true;
}

TEST(BoardPicture, TheCentredSquareOfAPhotoAtTheBoardsSize) {
    const TempFolder folder;
    // 300 x 200: the centred square runs from column 50 to 249; red left of 150, blue from it.
    WritePng(folder / "wide.png", 300, 200, [](UINT x, UINT) {
        return x < 150 ? Bgra{0, 0, 255, 255} : Bgra{255, 0, 0, 255};
    });
    const BoardPicture made = Made(folder / "wide.png", true);
    ASSERT_EQ(made.outcome, BoardPicture::kMade);
    ASSERT_TRUE(IsCompleteBmp(made.bmp));
    const std::optional<BmpSides> sides = CompleteBmpSides(made.bmp);
    EXPECT_EQ(sides->width, 240);
    EXPECT_EQ(sides->rows, 240);
    EXPECT_EQ(made.bmp[28], 24);
    for (int y : {0, 120, 239}) {
        EXPECT_TRUE(Near(PixelAt(made.bmp, 5, y), {0, 0, 255})) << y;
        EXPECT_TRUE(Near(PixelAt(made.bmp, 110, y), {0, 0, 255})) << y;
        EXPECT_TRUE(Near(PixelAt(made.bmp, 130, y), {255, 0, 0})) << y;
        EXPECT_TRUE(Near(PixelAt(made.bmp, 234, y), {255, 0, 0})) << y;
    }
}

// The camera's orientation tag in an Exif segment put right after the JPEG's start: 6 says
// that the stored picture is turned a quarter clockwise to stand upright.
Bytes WithOrientation(Bytes jpeg, std::uint8_t orientation) {
    const Bytes exif{0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
                     // The TIFF header, little-endian, and its one directory at offset 8.
                     'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,
                     // One entry: tag 0x0112, a SHORT, one of them, the value; no next directory.
                     0x01, 0x00, 0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, orientation, 0x00,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

// Whether the system's own decoder finds the orientation tag of the JPEG: Wine 8's reads no
// metadata of a JPEG at all.
bool ReadsOrientation(const std::string& path) {
    bool read = false;
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return false;
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICMetadataQueryReader* reader = nullptr;
    PROPVARIANT value;
    PropVariantInit(&value);
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&factory))) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(platform::win32::Wide(path).c_str(), nullptr,
                                                     GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                                     &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) &&
        SUCCEEDED(frame->GetMetadataQueryReader(&reader)) &&
        SUCCEEDED(reader->GetMetadataByName(L"/app1/ifd/{ushort=274}", &value)))
        read = value.vt == VT_UI2 && value.uiVal == 6;
    PropVariantClear(&value);
    for (IUnknown* made : std::initializer_list<IUnknown*>{reader, frame, decoder, factory}) {
        if (made)
            made->Release();
    }
    CoUninitialize();
    return read;
}

TEST(BoardPicture, APhotoStandsAsItsCameraSays) {
    const TempFolder folder;
    // Red on the left of the stored picture, blue on the right: turned upright, red on top.
    WritePng(
        folder / "stored.jpg", 300, 200,
        [](UINT x, UINT) {
            return x < 150 ? Bgra{0, 0, 255, 255} : Bgra{255, 0, 0, 255};
        },
        GUID_ContainerFormatJpeg);
    const std::optional<Bytes> stored = FileBytes(folder / "stored.jpg");
    ASSERT_TRUE(stored);
    WriteFileBytes(folder / "turned.jpg", WithOrientation(*stored, 6));
    if (!ReadsOrientation(folder / "turned.jpg"))
        GTEST_SKIP() << "this system's JPEG decoder reads no Exif orientation";
    const BoardPicture made = Made(folder / "turned.jpg", true);
    ASSERT_EQ(made.outcome, BoardPicture::kMade);
    for (int x : {0, 120, 239}) {
        EXPECT_TRUE(Near(PixelAt(made.bmp, x, 5), {0, 0, 255})) << x;
        EXPECT_TRUE(Near(PixelAt(made.bmp, x, 234), {255, 0, 0})) << x;
    }
}

TEST(BoardPicture, TransparencyIsLaidOnWhite) {
    const TempFolder folder;
    // Clear above row 100, opaque green below.
    WritePng(folder / "clear.png", 200, 200, [](UINT, UINT y) {
        return y < 100 ? Bgra{0, 0, 0, 0} : Bgra{0, 255, 0, 255};
    });
    const BoardPicture made = Made(folder / "clear.png", true);
    ASSERT_EQ(made.outcome, BoardPicture::kMade);
    EXPECT_TRUE(Near(PixelAt(made.bmp, 120, 10), {255, 255, 255}));
    EXPECT_TRUE(Near(PixelAt(made.bmp, 120, 230), {0, 255, 0}));
}

TEST(BoardPicture, ABmpIsAPictureUnlessRefused) {
    const TempFolder folder;
    WriteFileBytes(folder / "small.bmp", Bmp(100, 50, 24, 0x40));
    EXPECT_EQ(Made(folder / "small.bmp", true).outcome, BoardPicture::kNotAPicture);
    const BoardPicture made = Made(folder / "small.bmp", false);
    ASSERT_EQ(made.outcome, BoardPicture::kMade);
    EXPECT_TRUE(Near(PixelAt(made.bmp, 120, 120), {0x40, 0x40, 0x40}));
}

TEST(BoardPicture, WhatIsNoPictureAndWhatIsTooLarge) {
    const TempFolder folder;
    WriteFileBytes(folder / "notes.txt", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    EXPECT_EQ(Made(folder / "notes.txt", true).outcome, BoardPicture::kNotAPicture);
    WriteFileBytes(folder / "empty.png", Bytes{});
    EXPECT_EQ(Made(folder / "empty.png", true).outcome, BoardPicture::kNotAPicture);
    // Its header claims 20000 x 20000 pixels, far beyond the bound, and no pixel follows it.
    Bytes huge = Bmp(20000, 20000, 24, 0);
    huge.resize(54);
    WriteFileBytes(folder / "huge.bmp", huge);
    EXPECT_EQ(Made(folder / "huge.bmp", false).outcome, BoardPicture::kTooLarge);
}

TEST(BoardPicture, LaterHandsAPictureMadeInTimeBeforeItReturns) {
    const TempFolder folder;
    WritePng(folder / "grey.png", 64, 64, [](UINT, UINT) { return Bgra{90, 90, 90, 255}; });
    const PictureFile file(folder / "grey.png");
    std::optional<BoardPicture> handed;
    MakeBoardPictureLater(file, 240, true, "Making…", std::chrono::seconds(5),
                          [&](BoardPicture made) { handed = std::move(made); });
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->outcome, BoardPicture::kMade);
    EXPECT_TRUE(Near(PixelAt(handed->bmp, 0, 0), {90, 90, 90}));
}

TEST(PictureFile, OnlyARegularFileIsOpen) {
    const TempFolder folder;
    EXPECT_EQ(PictureFile(folder / "missing.png").status(), PictureFile::kMissing);
    EXPECT_EQ(PictureFile(folder / "missing\\below.png").status(), PictureFile::kMissing);
    EXPECT_EQ(PictureFile(folder.path()).status(), PictureFile::kUnusable);
    EXPECT_EQ(PictureFile("NUL").status(), PictureFile::kUnusable);
    WriteFileBytes(folder / "photo.png", Bytes{1});
    const PictureFile open(folder / "photo.png");
    EXPECT_EQ(open.status(), PictureFile::kOpen);
    EXPECT_GE(open.fd(), 0);
}

TEST(PictureFilePatterns, NamesTheSystemsDecoders) {
    std::string patterns(1, ' ');
    patterns.append(PictureFilePatterns()).push_back(' ');
    for (const char* pattern : {" *.bmp ", " *.BMP ", " *.png ", " *.PNG ", " *.jpg ", " *.JPEG "})
        EXPECT_NE(patterns.find(pattern), std::string::npos) << pattern << " in" << patterns;
}

} // namespace

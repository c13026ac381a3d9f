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

// A PNG drawn by the given rule, encoded by the system's own encoder.
void WritePng(const std::string& path, UINT width, UINT height,
              const std::function<Bgra(UINT, UINT)>& colour) {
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
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    const bool written =
        SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_PPV_ARGS(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(
            stream->InitializeFromFilename(platform::win32::Wide(path).c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) &&
        SUCCEEDED(frame->Initialize(nullptr)) && SUCCEEDED(frame->SetSize(width, height)) &&
        SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat32bppBGRA &&
        SUCCEEDED(frame->WritePixels(height, 4 * width, UINT(pixels.size()), pixels.data())) &&
        SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    for (IUnknown* made : std::initializer_list<IUnknown*>{frame, encoder, stream, factory}) {
        if (made)
            made->Release();
    }
    CoUninitialize();
    ASSERT_TRUE(written) << path;
}

// A 24-bit BMP of the given size in one colour, bottom-up rows.
Bytes SolidBmp(std::uint32_t width, std::uint32_t height, std::uint8_t grey) {
    const std::uint32_t rowBytes = (width * 3 + 3) & ~3u;
    Bytes bmp(54 + std::size_t{rowBytes} * height, grey);
    std::fill(bmp.begin(), bmp.begin() + 54, 0);
    const auto put = [&bmp](std::size_t at, std::uint32_t value, int bytes) {
        for (int n = 0; n < bytes; ++n)
            bmp[at + n] = std::uint8_t(value >> (8 * n));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, std::uint32_t(bmp.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    return bmp;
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
    return MakeBoardPicture(file, refuseBmp, "Making a puzzle picture…");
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
    WriteFileBytes(folder / "small.bmp", SolidBmp(100, 50, 0x40));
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
    Bytes huge = SolidBmp(20000, 20000, 0);
    huge.resize(54);
    WriteFileBytes(folder / "huge.bmp", huge);
    EXPECT_EQ(Made(folder / "huge.bmp", false).outcome, BoardPicture::kTooLarge);
}

TEST(BoardPicture, LaterHandsAPictureMadeInTimeBeforeItReturns) {
    const TempFolder folder;
    WritePng(folder / "grey.png", 64, 64, [](UINT, UINT) { return Bgra{90, 90, 90, 255}; });
    const PictureFile file(folder / "grey.png");
    std::optional<BoardPicture> handed;
    MakeBoardPictureLater(file, true, "Making…", std::chrono::seconds(5),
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

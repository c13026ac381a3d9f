// Any bytes as the picture file: the load either fails or gives a 240 x 240 picture whose
// every pixel comes from the file, and releasing it leaves no graphics object behind.
#include "app/game.h"
#include "fuzz_app.h"
#include "picture/picture.h"
#include "platform/flag.h"
#include "platform/gdi.h"

#include <QBuffer>
#include <QImageReader>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
QString picturePath;

QImage Decode(const QByteArray& bytes, QImage* into) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    QImage image;
    Require(reader.read(into ? into : &image), "an accepted picture decodes again");
    return into ? *into : image;
}

// Decodes bytes as the loader does, but into an image of the picture's size and format that
// was filled with fill first: Qt's decoder reuses it, so a pixel it leaves unset keeps fill.
QImage DecodeOver(const QByteArray& bytes, const QImage& like, int fill) {
    QImage image(like.size(), like.format());
    std::memset(image.bits(), fill, static_cast<std::size_t>(image.sizeInBytes()));
    const uchar* buffer = image.constBits();
    Decode(bytes, &image);
    Require(image.constBits() == buffer, "the decoder wrote into the filled image");
    return image;
}

// The pixels of every row, without the padding at its end.
bool SamePixels(const QImage& a, const QImage& b) {
    const auto rowBytes = static_cast<std::size_t>((a.width() * a.depth() + 7) / 8);
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    picturePath = StartFuzzApp() + "/picture.bmp";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    WriteInput(picturePath, bytes);
    const platform::Flag loaded = LoadTilePicture(picturePath.toStdString());
    Require(loaded == platform::kTrue || loaded == platform::kFalse, "the result is a Flag");
    if (loaded) {
        platform::BITMAP info{};
        Require(platform::GetObjectA(PictureBitmap, sizeof info, &info) == sizeof info,
                "a loaded picture has a bitmap");
        Require(info.bmWidth == 240 && info.bmHeight == 240, "a loaded picture is 240 x 240");
        const QImage decoded = Decode(bytes, nullptr);
        Require(SamePixels(DecodeOver(bytes, decoded, 0x00), DecodeOver(bytes, decoded, 0xff)),
                "every pixel of an accepted picture comes from the file");
    }
    CleanUp();
    Require(platform::LiveGdiObjects() == 0, "CleanUp releases every graphics object");
    return 0;
}

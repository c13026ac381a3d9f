// Any bytes as the picture file: the load either fails or gives a 240 x 240 picture, and
// releasing it leaves no graphics object behind.
#include "app/game.h"
#include "fuzz_app.h"
#include "picture/picture.h"
#include "platform/gdi.h"

#include <cstddef>
#include <cstdint>

namespace {
QString picturePath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    picturePath = StartFuzzApp() + "/picture.bmp";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteInput(picturePath,
               QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const platform::Flag loaded = LoadTilePicture(picturePath.toStdString());
    Require(loaded == platform::kTrue || loaded == platform::kFalse, "the result is a Flag");
    if (loaded) {
        platform::BITMAP info{};
        Require(platform::GetObjectA(PictureBitmap, sizeof info, &info) == sizeof info,
                "a loaded picture has a bitmap");
        Require(info.bmWidth == 240 && info.bmHeight == 240, "a loaded picture is 240 x 240");
    }
    CleanUp();
    Require(platform::LiveGdiObjects() == 0, "CleanUp releases every graphics object");
    return 0;
}

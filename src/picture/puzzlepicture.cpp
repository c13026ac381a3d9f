#include "picture/puzzlepicture.h"

#include "board/geometry.h"
#include "platform/binaryfile.h"
#include "platform/boardpicture.h"
#include "platform/gdi.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

using namespace platform;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Whether the game's own loader takes the bytes, and at which size.
struct Loaded {
    bool loads = false;
    bool boardSize = false;
};

Loaded LoadedBy(const Bytes& bytes) {
    const std::int32_t bitmap = LoadBitmapFromMemory(bytes);
    if (bitmap <= 0)
        return {};
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    DeleteObject(bitmap);
    return {true, info.bmWidth == kBoardPixels && info.bmHeight == kBoardPixels};
}

// The name the player knows the file by: the last part of the path, a folder's too.
std::string Shown(const std::string& chosen) {
    if (chosen.empty())
        return "(an empty name)";
    const std::size_t end = chosen.find_last_not_of('/');
    if (end == std::string::npos)
        return chosen;
    const std::size_t start = chosen.rfind('/', end);
    return chosen.substr(start == std::string::npos ? 0 : start + 1,
                         end - (start == std::string::npos ? 0 : start + 1) + 1);
}

bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80       ? 1
                                   : lead >> 5 == 6  ? 2
                                   : lead >> 4 == 14 ? 3
                                   : lead >> 3 == 30 ? 4
                                                     : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

// At most most bytes of name, not splitting a character of a UTF-8 name.
std::string Shortened(const std::string& name, std::size_t most) {
    if (name.size() <= most)
        return name;
    std::size_t cut = most;
    if (IsUtf8(name)) {
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
    }
    return name.substr(0, cut);
}

// The chosen file's name without its last extension, as its bytes are.
std::string NameOf(const std::string& chosen) {
    const std::string file = std::filesystem::path(chosen).filename().string();
    const std::string name = file.substr(0, file.rfind('.'));
    return name.empty() ? "picture" : name;
}

// Read as the game's loader reads: a link is not followed, and only a regular file is read.
bool HoldsBytes(const std::string& path, const Bytes& bytes) {
    try {
        BinaryFile file;
        file.Open(path, BinaryFile::Access::ReadOnly);
        if (file.Size() != bytes.size())
            return false;
        Bytes held(bytes.size());
        return file.Read(held) == held.size() && held == bytes;
    } catch (const FileError&) {
        return false;
    }
}

// Never through a link, never over a file. Throws FileExists when the name is taken.
void WriteNew(const std::string& path, const Bytes& bytes) {
    BinaryFile file;
    file.Open(path, BinaryFile::Access::CreateNew);
    try {
        file.Write(bytes);
        file.Close();
    } catch (const FileError&) {
        // Closed before it goes, which Windows needs; a close that fails too changes nothing.
        try {
            file.Close();
        } catch (const FileError&) {
        }
        RemoveFile(path);
        throw;
    }
}

// name.bmp, else name-2.bmp, name-3.bmp, ...: never over another file; a file that already
// holds these bytes is taken as it is.
std::optional<std::string> Save(const Bytes& bytes, const std::string& folder,
                                const std::string& name) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error))
        return std::nullopt;
    const std::size_t most = platform::LongestNameIn(folder);
    for (int n = 1;; ++n) {
        std::string ending;
        if (n > 1)
            ending.append("-").append(std::to_string(n));
        ending.append(".bmp");
        const std::string path = folder + "/" + Shortened(name, most - ending.size()) + ending;
        try {
            WriteNew(path, bytes);
            return path;
        } catch (const FileExists&) {
            if (HoldsBytes(path, bytes))
                return path;
        } catch (const FileError&) {
            return std::nullopt;
        }
    }
}

} // namespace

namespace {

// What a made picture comes to.
PuzzlePicture Finished(BoardPicture made, const std::string& chosen, const std::string& folder) {
    const std::string shown = Shown(chosen);
    switch (made.outcome) {
    case BoardPicture::kMade:
        if (const std::optional<std::string> path = Save(made.bmp, folder, NameOf(chosen)))
            return {PuzzlePicture::kMade, *path, "Made a puzzle picture: " + *path,
                    std::move(made.bmp)};
        break;
    case BoardPicture::kNotAPicture:
        return {PuzzlePicture::kNotAPicture, "", "Not a picture: " + shown, {}};
    case BoardPicture::kTooLarge:
        return {PuzzlePicture::kTooLarge, "", "Too large a picture: " + shown, {}};
    case BoardPicture::kGivenUp:
        return {PuzzlePicture::kGivenUp, "", "", {}};
    case BoardPicture::kCannotEncode:
        break;
    }
    return {PuzzlePicture::kCannotSave, "", "Cannot save in " + folder, {}};
}

// The chosen file opened and read as a BMP: the outcome when that settles it, and whether the
// game's loader takes the file at another size.
std::optional<PuzzlePicture> Settled(const std::string& chosen, const PictureFile& file,
                                     bool& loads) {
    if (file.status() != PictureFile::kOpen)
        return PuzzlePicture{file.status() == PictureFile::kMissing ? PuzzlePicture::kMissing
                                                                    : PuzzlePicture::kNotAPicture,
                             "",
                             "Not a picture: " + Shown(chosen),
                             {}};
    Bytes bytes = ReadBmpBytes(file.fd());
    const Loaded loaded = LoadedBy(bytes);
    loads = loaded.loads;
    if (loaded.boardSize)
        return PuzzlePicture{PuzzlePicture::kAsItIs, chosen, "", std::move(bytes)};
    return std::nullopt;
}

std::string Making(const std::string& chosen) {
    return "Making a puzzle picture of " + Shown(chosen) + "…";
}

} // namespace

PuzzlePicture PreparePicture(const std::string& chosen, const std::string& folder) {
    GiveUpPreparing();
    const PictureFile file(chosen);
    bool loads = false;
    if (std::optional<PuzzlePicture> settled = Settled(chosen, file, loads))
        return std::move(*settled);
    return Finished(MakeBoardPicture(file, !loads, Making(chosen)), chosen, folder);
}

void PreparePictureLater(const std::string& chosen, const std::string& folder,
                         std::chrono::milliseconds holdBack,
                         const std::function<void(PuzzlePicture)>& done) {
    GiveUpPreparing();
    const PictureFile file(chosen);
    bool loads = false;
    if (std::optional<PuzzlePicture> settled = Settled(chosen, file, loads)) {
        done(std::move(*settled));
        return;
    }
    MakeBoardPictureLater(file, !loads, Making(chosen), holdBack,
                          [chosen, folder, done](BoardPicture made) {
                              done(Finished(std::move(made), chosen, folder));
                          });
}

void GiveUpPreparing() {
    GiveUpBoardPictureLater();
}

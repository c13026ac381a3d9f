#include "highscore/highscore.h"

#include "app/frmMain.h"
#include "platform/binaryfile.h"
#include "platform/toolkit.h"

#include <array>
#include <string>

namespace {

using platform::BinaryFile;

std::string HighscorePath() {
    return platform::AppPath() + "/hscore.txt";
}

void WriteHighscore(const std::int32_t& score) {
    const auto value = static_cast<std::uint32_t>(score);
    const std::array<std::uint8_t, 4> bytes{
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    BinaryFile file;
    file.Open(HighscorePath(), BinaryFile::Access::ReadWrite);
    file.Write(bytes);
    file.Close();
}

} // namespace

std::int32_t GetHighscore() {
    try {
        BinaryFile file;
        try {
            file.Open(HighscorePath(), BinaryFile::Access::ReadWrite);
        } catch (const platform::FileError&) {
            // A file that cannot be written still holds the best score.
            file.Open(HighscorePath(), BinaryFile::Access::ReadOnly);
        }
        // A short file reads as the bytes it has; the missing high bytes stay zero.
        std::array<std::uint8_t, 4> bytes{};
        file.Read(bytes);
        file.Close();
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) |
                                         static_cast<std::uint32_t>(bytes[1]) << 8 |
                                         static_cast<std::uint32_t>(bytes[2]) << 16 |
                                         static_cast<std::uint32_t>(bytes[3]) << 24);
    } catch (const platform::FileError&) {
        // Reset the file. The label shows the 0 just written instead of reading it back, so a
        // file whose reads always fail cannot lead here again.
        WriteHighscore(0);
        frmMain->lblMoves.SetCaption(MovesLabelText(0, 0));
        return 0;
    }
}

void SaveHighscore(const std::int32_t& score) {
    WriteHighscore(score);
    frmMain->lblMoves.SetCaption(MovesLabelText(0, GetHighscore()));
}

#include "app/game.h"
#include "picture/puzzlepicture.h"
#include "platform/boardpicture.h"
#include "platform/dialogs.h"
#include "platform/environment.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kBrowseTitle = "Choose a picture";

// What "Browse…" last made ready, so that OK on its field plays what was read then.
std::optional<PuzzlePicture> browsed;

// The folder of the path in the field, unless that is the program's own (where the default
// picture lies); then the player's pictures, else home.
std::string StartFolder(const std::string& field) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path typed(field);
    const fs::path folder = fs::is_directory(typed, error) ? typed : typed.parent_path();
    if (!folder.empty() && fs::is_directory(folder, error) &&
        !fs::equivalent(folder, platform::AppPath(), error))
        return folder.string();
    const std::string pictures = platform::PicturesPath();
    if (fs::is_directory(pictures, error))
        return pictures;
    return platform::HomePath();
}

} // namespace

std::string PictureFolder() {
    return platform::AppDataPath() + "/pictures";
}

PuzzlePicture ReadyForBoard(const std::string& chosen) {
    return PreparePicture(chosen, PictureFolder());
}

std::optional<platform::BrowseResult> BrowsePicture(const std::string& field) {
    // Shown first: all pictures, since any of them can be made into one for the board.
    const std::string chosen = platform::GetOpenFileName(
        kBrowseTitle, StartFolder(field),
        {"BMP pictures (*.bmp *.BMP)", "All pictures (" + platform::PictureFilePatterns() + ")",
         "All files (*)"},
        1);
    if (chosen.empty())
        return std::nullopt;
    PuzzlePicture ready = ReadyForBoard(chosen);
    platform::BrowseResult result{ready.bmp.empty() ? field : ready.path, ready.message};
    if (!ready.bmp.empty())
        browsed = std::move(ready);
    return result;
}

PuzzlePicture ChosenPicture(const std::string& typed) {
    if (browsed && browsed->path == typed)
        return *browsed;
    PuzzlePicture ready = ReadyForBoard(typed);
    if (ready.outcome == PuzzlePicture::kMissing)
        ready.message = "No such file: " + typed;
    return ready;
}

void ForgetBrowsedPicture() {
    browsed.reset();
}

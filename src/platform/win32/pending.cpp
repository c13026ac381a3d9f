// Stand-ins for the parts of the Win32 layer still being written, so that the whole program
// links meanwhile; each part removes its own section when it lands.
#include "platform/binaryfile.h"
#include "platform/boardpicture.h"
#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/form.h"
#include "platform/gdi.h"
#include "platform/lifetime.h"
#include "platform/win32/window.h"

#include <cstdlib>

#define PENDING std::abort()

// ---- the files, the folders, the command line, random numbers and the picture maker

namespace platform {

struct BinaryFile::Impl {};
BinaryFile::BinaryFile() = default;
BinaryFile::~BinaryFile() = default;
void BinaryFile::Open(const std::string&, Access) {
    PENDING;
}
std::size_t BinaryFile::Read(std::span<std::uint8_t>) {
    PENDING;
}
void BinaryFile::Write(std::span<const std::uint8_t>) {
    PENDING;
}
std::uint64_t BinaryFile::Size() const {
    PENDING;
}
void BinaryFile::Close() {
    PENDING;
}
FileProbe ProbeFile(const std::string&) {
    PENDING;
}
std::size_t LongestNameIn(const std::string&) {
    return 255;
}
bool CanCreateIn(const std::string&) {
    PENDING;
}
void MakePrivateFolder(const std::string&) {
    PENDING;
}
void CopyToNewFile(const std::string&, const std::string&, std::uint64_t) {
    PENDING;
}
void RemoveCutShortCopies(const std::string&) {
    PENDING;
}
FileLock::FileLock(const std::string&, int) {
    PENDING;
}
FileLock::~FileLock() = default;

CommandLine ReadCommandLine(int, char**, const CommandLineUsage&) {
    PENDING;
}
std::string AppPath() {
    PENDING;
}
std::string HomePath() {
    PENDING;
}
std::string PicturesPath() {
    PENDING;
}
std::string AppDataPath() {
    PENDING;
}
std::string StatePath() {
    PENDING;
}
void SetAppPath(const std::string&) {
    PENDING;
}
void Randomize() {
    PENDING;
}
float Rnd() {
    PENDING;
}
void SetRandomSource(std::function<float()>) {
    PENDING;
}

PictureFile::PictureFile(const std::string&) {
    PENDING;
}
PictureFile::~PictureFile() = default;
BoardPicture MakeBoardPicture(const PictureFile&, bool, const std::string&) {
    PENDING;
}
void MakeBoardPictureLater(const PictureFile&, bool, const std::string&, std::chrono::milliseconds,
                           const std::function<void(BoardPicture)>&) {
    PENDING;
}
void GiveUpBoardPictureLater() {
    PENDING;
}
std::string PictureFilePatterns() {
    PENDING;
}

} // namespace platform

// The Win32 layer's window on its own, for the test under Wine: the game's form with a button,
// the moves label, the thumbnail box, the board drawn through the graphics interface with its
// outline and gap cover, and the game's keys. What reaches it is written on standard output.
//   window_probe PICTURE                      shows the window until Ctrl+Q
//   window_probe --compare SHOT.xwd PICTURE   0 when the shot's top-left 240 x 240 pixels show
//                                             the picture, the gap cell (bottom right) aside
//   window_probe --hash SHOT.xwd X Y W H      a checksum of an area of the shot
//   window_probe --gdi PICTURE FOLDER         the graphics interface's handles and refusals
#include "platform/form.h"
#include "platform/gdi.h"
#include "platform/lifetime.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <io.h>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace {

// The board is three cells of 80 pixels a side, and 80 * 3 = 240 is also the size the picture must
// have. The constructor's positions are in units of which 15 make a pixel, so the board's 3600
// units are these 240 pixels.
constexpr int kSide = 240;
constexpr int kCell = 80;

// Flushed line by line because standard output into a pipe is otherwise held back in a buffer, and
// a test waiting for a line would not see it while the window is still open.
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

// In a file of its own, which sees Windows' names in place of the graphics interface's.
void DropFiles();

namespace {

// A file that cannot be opened gives an empty vector, not an error, so ReadShot and Compare check
// the size before they index into the result.
std::vector<std::uint8_t> ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ProbeForm : public platform::Form {
public:
    explicit ProbeForm(std::string picture) : picture_(std::move(picture)) {
        // DropFiles finds the window by this title, so the text here and there must stay the same.
        SetCaption("Plaquor");
        SetBackColor(platform::SystemColorReference(platform::kColorActiveBorder));
        SetWidth(6500);
        SetHeight(3735 + 375);
        button.Move(3960, 2520, 1215, 495);
        button.SetCaption("New Game");
        button.SetTabIndex(1);
        button.SetToolTip("New Game (" + platform::KeyText(platform::Key::kNew) + ")");
        button.OnClick([this] {
            label.SetCaption("Pressed");
            Say("click");
        });
        hint.Move(3960, 600, 1200, 1200);
        hint.SetTabIndex(2);
        // An off-screen canvas: Form_Load draws the board here first, then copies it to the
        // window. Its 3840 units are 256 pixels, enough for the 240 of the board.
        buffer.Move(4800, 1080, 3840, 3840);
        buffer.SetVisible(false);
        label.Move(3960, 10, 480, 195);
        label.SetTabIndex(3);
        // The bottom right cell: 2 * 80 * 15 = 2400 units, or pixel 160, both across and down, and
        // 1200 units or 80 pixels wide. Compare leaves out the same cell, so the two must move
        // together.
        gap.Move(2 * kCell * 15, 2 * kCell * 15, 1200, 1200);
        gap.SetBackStyle(platform::Shape::kOpaque);
        gap.SetBackColor(platform::SystemColor(platform::kColorWindowFrame));
        outline.Move(0, 0, 3600, 3600);
        SetAccessibleTable({.name = "Board",
                            .description = "",
                            .rows = 3,
                            .columns = 3,
                            .width = 3600,
                            .height = 3600,
                            .cellName = [](int, int) { return std::string("Piece"); },
                            .cellDescription = [](int, int) { return std::string(); },
                            .focusCell = [] { return 0; }});
        // In the game's order: Ctrl+N before Ctrl+Shift+N.
        OnKey(platform::Key::kNew, false, [] { Say("key ctrl+n"); });
        OnKey(platform::Key::kQuit, false, [] {
            Say("quit");
            platform::End(0);
        });
        OnKey(platform::Key::kLeft, true, [] { Say("key left"); });
        OnKey(platform::Key::kT, false, [] { Say("key t"); });
        // The first drop is sent, so the window's procedure has dealt with it before this handler
        // returns, while the form is still disabled. The second is posted and waits for the
        // message loop.
        OnKey(platform::Key::kDown, false, [] { DropFiles(); });
        OnKey(platform::Key::kCtrlShiftN, false, [] { Say("key ctrl+shift+n"); });
    }

    // Loads the picture twice, once by path and once from bytes, and puts the board together from
    // both, so that one shot of the window tests both ways of loading. The lines it writes tell
    // the test how far it got.
    void Form_Load() override {
        label.SetCaption("# moves: 0\r\nHighscore: 0");
        const std::int32_t dc = platform::CreateCompatibleDC(0);
        const std::int32_t bitmap =
            platform::LoadImageA(0, picture_, platform::IMAGE_BITMAP, 0, 0,
                                 platform::LR_CREATEDIBSECTION | platform::LR_LOADFROMFILE);
        // Handles are positive, so zero or less means a failure. Status 2 is also what Hash and
        // Compare return for input they cannot use.
        if (dc <= 0 || bitmap <= 0) {
            Say("no picture");
            platform::End(2);
        }
        platform::SelectObject(dc, bitmap);
        // The right-hand column from the same picture loaded from memory, as a photo is.
        const std::vector<std::uint8_t> bytes = ReadAll(picture_.c_str());
        const std::int32_t memoryDc = platform::CreateCompatibleDC(0);
        const std::int32_t fromMemory = platform::LoadBitmapFromMemory(bytes);
        if (memoryDc <= 0 || fromMemory <= 0) {
            Say("no picture from memory");
            platform::End(2);
        }
        platform::SelectObject(memoryDc, fromMemory);
        // As the game draws: the pieces into the hidden buffer, then the buffer onto the window.
        platform::BitBlt(buffer.hDC(), 0, 0, 2 * kCell, kSide, dc, 0, 0, platform::SRCCOPY);
        // Pixels 160 to 239 across come from the bitmap loaded from memory and 0 to 159 from the
        // one loaded by path. A fault in either loader then shows up in Compare as differing
        // pixels.
        platform::BitBlt(buffer.hDC(), 2 * kCell, 0, kCell, kSide, memoryDc, 2 * kCell, 0,
                         platform::SRCCOPY);
        platform::BitBlt(hDC(), 0, 0, kSide, kSide, buffer.hDC(), 0, 0, platform::SRCCOPY);
        platform::StretchBlt(hint.hDC(), 0, 0, 76, 76, dc, 0, 0, kSide, kSide, platform::SRCCOPY);
        Say("drawn " + std::to_string(ScaleWidth()) + " " + std::to_string(ScaleHeight()));
        Say("colours " + std::to_string(platform::SystemColor(platform::kColorActiveBorder)) + " " +
            std::to_string(platform::SystemColor(platform::kColorWindowFrame)));
        // Registered after the lines above are written, so "painted" follows "drawn" and "colours"
        // in the output.
        AfterNextPaint([] { Say("painted"); });
    }

    // The casts drop the fraction of the position, which leaves whole numbers for the test to
    // match.
    void Form_MouseDown(std::int16_t button, std::int16_t shift, float x, float y) override {
        Say("press " + std::to_string(button) + " " + std::to_string(shift) + " " +
            std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
    }

    void Form_Unload(std::int16_t&) override {
        Say("unload");
        platform::End(0);
    }

    void Form_DropFile(const std::string& path) override { Say("drop " + path); }

    // The controls take the form itself as their parent. As members they are built after the Form
    // base and before the constructor's body, which is why the body can already place them.
    platform::CommandButton button{*this};
    platform::PictureBox hint{*this};
    platform::PictureBox buffer{*this};
    platform::Label label{*this};
    platform::Shape gap{*this};
    platform::Shape outline{*this};

private:
    std::string picture_;
};

// Reads four bytes, highest first: 00 00 00 64 in hex gives 100. The caller must make sure that at
// + 3 lies inside the vector. The bytes are widened before the shift because a byte of 0x80 or
// more, moved up 24 bits as an int, would run into the sign.
std::uint32_t Big32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The same with the lowest byte first, as BMP headers store their numbers: 36 00 00 00 in hex
// gives 54.
std::uint32_t Little32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at + 3]} << 24 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 1]} << 8 | b[at];
}

// An xwd dump of a 24-bit window in Z format, 32 bits a pixel, as xwd writes it.
struct Shot {
    std::vector<std::uint8_t> bytes;
    std::uint32_t width = 0, height = 0, bytesPerLine = 0, byteOrder = 0;
    std::size_t pixels = 0;
    // The colour as 0xRRGGBB, the form in which Compare builds its expected value. The mask drops
    // the fourth byte of the pixel, which holds no colour. With 960 bytes a line, pixel (2, 1)
    // starts 960 + 8 = 968 bytes after the first. Nothing is checked here, so x and y must be
    // within the shot.
    std::uint32_t at(int x, int y) const {
        const std::size_t from = pixels + std::size_t(y) * bytesPerLine + std::size_t(x) * 4;
        return (byteOrder == 0 ? Little32(bytes, from) : Big32(bytes, from)) & 0xFFFFFF;
    }
};

// Fills shot from the file and returns whether its pixels can be read. After false some fields may
// be set, but at() must not be called.
bool ReadShot(const char* path, Shot& shot) {
    shot.bytes = ReadAll(path);
    if (shot.bytes.size() < 100)
        return false;
    // The header's numbers are read highest byte first whatever order the pixels have; byteOrder
    // applies to the pixels alone.
    const std::uint32_t header = Big32(shot.bytes, 0);
    shot.width = Big32(shot.bytes, 16);
    shot.height = Big32(shot.bytes, 20);
    shot.byteOrder = Big32(shot.bytes, 28);
    const std::uint32_t bitsPerPixel = Big32(shot.bytes, 44);
    shot.bytesPerLine = Big32(shot.bytes, 48);
    // The pixels follow the header, whose stated size includes the window's name, and a colour
    // table of 12 bytes an entry. A header of 107 bytes and 256 colours put them at 107 + 3072 =
    // 3179.
    shot.pixels = header + std::size_t{Big32(shot.bytes, 76)} * 12;
    return bitsPerPixel == 32 && shot.bytesPerLine >= shot.width * 4 &&
           shot.bytes.size() >= shot.pixels + std::size_t{shot.bytesPerLine} * shot.height;
}

// Writes one number for the area, so that a test can tell whether two shots look the same there
// without keeping the pixels. Negative positions are refused before the casts to unsigned, which
// would turn them into huge values.
int Hash(const char* shotPath, int left, int top, int width, int height) {
    Shot shot;
    if (!ReadShot(shotPath, shot) || left < 0 || top < 0 || width <= 0 || height <= 0 ||
        std::uint32_t(left + width) > shot.width || std::uint32_t(top + height) > shot.height) {
        Say("unreadable");
        return 2;
    }
    std::uint64_t hash = 14695981039346656037ull;
    // Row by row, an exclusive or and then a multiplication for each pixel, so the same colours in
    // another order give another number. The product wraps at 64 bits, which is well defined for
    // unsigned values.
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            hash = (hash ^ shot.at(x, y)) * 1099511628211ull;
    Say("hash " + std::to_string(hash));
    return 0;
}

// The picture a 24-bit bottom-up BMP. Counts the pixels that differ.
int Compare(const char* shotPath, const char* picturePath) {
    Shot shot;
    const std::vector<std::uint8_t> bmp = ReadAll(picturePath);
    if (!ReadShot(shotPath, shot) || bmp.size() < 54 || shot.width < kSide || shot.height < kSide) {
        Say("unreadable");
        return 2;
    }
    const std::uint32_t offBits = Little32(bmp, 10);
    // BMP rows are padded to a multiple of four bytes. Here 240 * 3 = 720 already is one, so the
    // stride stays 720.
    const std::size_t stride = (kSide * 3 + 3) / 4 * 4;
    int differ = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // With the gap cell and the one-pixel edge left out, 50403 of the 57600 pixels are
            // compared.
            if (x >= 2 * kCell && y >= 2 * kCell)
                continue;
            // The outline is drawn over the picture's edge.
            if (x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1)
                continue;
            const std::uint32_t word = shot.at(x, y);
            // The file's first row is the picture's lowest, so y counts back from 239. With the
            // pixels at offset 54, pixel (1, 1) is at 54 + 238 * 720 + 3 = 171417. Its three bytes
            // are blue, green and red.
            const std::size_t from = offBits + std::size_t(kSide - 1 - y) * stride + x * 3;
            const std::uint32_t expected =
                std::uint32_t{bmp[from + 2]} << 16 | std::uint32_t{bmp[from + 1]} << 8 | bmp[from];
            differ += word != expected;
        }
    }
    Say("differ " + std::to_string(differ));
    return differ == 0 ? 0 : 1;
}

} // namespace

// Counted by Check and read at the end of CheckGdi, where it decides the exit status.
int failures = 0;

// Goes on after a failure, so that one run reports every check that fails.
void Check(bool ok, const char* what) {
    if (!ok) {
        Say(std::string("FAILED: ") + what);
        ++failures;
    }
}

// The checks build on one another: the contexts start out empty, then hold the bitmaps, then are
// deleted before them. Moving a line can change what later ones should return.
int CheckGdi(const std::string& picture, const std::string& folder) {
    using namespace platform;
    const int live = LiveGdiObjects();
    const std::vector<std::uint8_t> bytes = ReadAll(picture.c_str());
    const auto load = [](const std::string& path) {
        return LoadImageA(0, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    };
    const std::int32_t bitmap = load(picture);
    Check(bitmap > 0, "the picture loads");
    BITMAP info{};
    Check(GetObjectA(bitmap, sizeof info, &info) == sizeof info && info.bmWidth == kSide &&
              info.bmHeight == kSide,
          "its size is 240 x 240");
    Check(LoadImageA(0, picture, IMAGE_BITMAP, 240, 240, LR_LOADFROMFILE) == 0,
          "a size asked for is refused");
    Check(LoadImageA(0, picture, 1, 0, 0, LR_LOADFROMFILE) == 0, "an icon is refused");
    Check(LoadImageA(0, picture, IMAGE_BITMAP, 0, 0, 0) == 0, "a resource is refused");
    Check(load(folder) == 0, "a folder is refused");
    Check(load(folder + "\\missing.bmp") == 0, "a missing file is refused");
    const std::string cut = folder + "\\cut.bmp";
    // The stream is a temporary, closed at the end of this statement, so the short file is fully
    // written before it is loaded. The picture must have more than 10000 bytes; one of 240 x 240
    // at 24 bits has over 172800.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 10000);
    Check(load(cut) == 0, "a file cut short is refused");
    Check(LoadBitmapFromMemory(std::span(bytes).first(10000)) == 0, "bytes cut short are refused");
    const std::int32_t fromMemory = LoadBitmapFromMemory(bytes);
    Check(fromMemory > 0, "the picture loads from memory");
    const std::int32_t dc = CreateCompatibleDC(0);
    const std::int32_t other = CreateCompatibleDC(dc);
    Check(dc > 0 && other > 0, "memory contexts are made");
    Check(CreateCompatibleDC(123456) == 0, "an unknown context makes none");
    // Has to come before the first selection, while both contexts are still without a bitmap.
    Check(BitBlt(other, 0, 0, 10, 10, dc, 0, 0, SRCCOPY) == 0,
          "a context with no bitmap copies nothing");
    // SelectObject returns 0 for a first selection as well as for a refusal. The copy further
    // down, which must return 1, shows that both contexts hold a bitmap by then.
    Check(SelectObject(dc, bitmap) == 0, "the first selection had none before it");
    Check(SelectObject(other, bitmap) == 0, "a bitmap selected elsewhere is refused");
    Check(SelectObject(other, fromMemory) == 0, "the second context takes the other bitmap");
    Check(BitBlt(other, 0, 0, 80, 80, dc, 80, 80, SRCCOPY) == 1, "a copy between bitmaps");
    Check(BitBlt(other, 0, 0, 80, 80, dc, 0, 0, 0) == 0, "another raster operation is refused");
    Check(StretchBlt(other, 0, 0, 40, 40, dc, 0, 0, 240, 240, SRCCOPY) == 1, "a scaled copy");
    Check(DeleteObject(bitmap) == 0, "a selected bitmap is not deleted");
    // Two bitmaps and two contexts. The count also shows that the refused calls above left nothing
    // behind.
    Check(LiveGdiObjects() == live + 4, "four objects live");
    Check(DeleteDC(dc) == 1 && DeleteDC(other) == 1, "the contexts go");
    Check(DeleteDC(dc) == 0, "a context goes once");
    Check(DeleteObject(bitmap) == 1 && DeleteObject(fromMemory) == 1, "the bitmaps go");
    Check(GetObjectA(bitmap, sizeof info, &info) == 0, "a deleted bitmap is unknown");
    Check(LiveGdiObjects() == live, "nothing left live");
    Say("gdi " + std::to_string(failures) + " failed");
    return failures == 0 ? 0 : 1;
}

// Picks the mode by the number of arguments and the first of them. The modes that read shots or
// check handles return before the Application is made, so they open no window.
int main(int argc, char** argv) {
    // Lines end in LF alone, as the test reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc == 4 && std::string(argv[1]) == "--compare")
        return Compare(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--gdi")
        return CheckGdi(argv[2], argv[3]);
    // atoi gives 0 for text that is no number, so a bad width or height is refused by Hash, while
    // a bad X or Y counts as 0.
    if (argc == 7 && std::string(argv[1]) == "--hash")
        return Hash(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                    std::atoi(argv[6]));
    if (argc != 2) {
        Say("usage: window_probe PICTURE | --compare SHOT.xwd PICTURE");
        return 2;
    }
    // Made before the form and, as a local, destroyed after it.
    platform::Application app(argc, argv);
    ProbeForm form(argv[1]);
    const int status = platform::Run(form);
    Say("status " + std::to_string(status));
    return status;
}

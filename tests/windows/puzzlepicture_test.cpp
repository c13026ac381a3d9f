// The picture folder's names for pictures made into puzzle pictures, as the Windows program
// gives them: the chosen file's name with its last extension made ".bmp", whatever its letters,
// and never over another file.
#include "picture/puzzlepicture.h"
#include "support/table_row.h"
#include "wintest.h"

#include <ostream>
#include <string>
#include <vector>

using namespace wintest;

namespace {

using ::PrintTo;

struct NameCase {
    const char* name;
    const char* chosen;                // a 100 x 50 BMP, which the board does not take as it is
    std::vector<const char*> taken;    // files already in the picture folder, of other bytes
    std::vector<std::string> expected; // the folder's names afterwards
    const char* made;                  // the one made
};

const std::vector<NameCase> kNames = {
    {.name = "Plain",
     .chosen = "holiday.bmp",
     .taken = {},
     .expected = {"holiday.bmp"},
     .made = "holiday.bmp"},
    {.name = "DotsInTheName",
     .chosen = "my.holiday.bmp",
     .taken = {"my.bmp"},
     .expected = {"my.bmp", "my.holiday.bmp"},
     .made = "my.holiday.bmp"},
    {.name = "LettersOfAnyScript",
     .chosen = "Sommer été 水.bmp",
     .taken = {},
     .expected = {"Sommer été 水.bmp"},
     .made = "Sommer été 水.bmp"},
    {.name = "NameTaken",
     .chosen = "holiday.bmp",
     .taken = {"holiday.bmp"},
     .expected = {"holiday-2.bmp", "holiday.bmp"},
     .made = "holiday-2.bmp"},
};

class MadeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(MadeNameTest, TheMadeNameComesFromTheChosenOne) {
    const NameCase& c = GetParam();
    const TempFolder root;
    const std::string folder = root / "pictures";
    ASSERT_TRUE(CreateDirectoryW(platform::win32::Wide(folder).c_str(), nullptr));
    for (const char* taken : c.taken)
        WriteFileBytes(folder + "\\" + taken, {'o', 't', 'h', 'e', 'r'});
    const std::string chosen = root / c.chosen;
    const Bytes photo = Bmp(100, 50, 24, 0x40);
    WriteFileBytes(chosen, photo);

    const PuzzlePicture picture = PreparePicture(chosen, folder);

    EXPECT_EQ(picture.outcome, PuzzlePicture::kMade);
    EXPECT_EQ(picture.path, folder + "/" + c.made);
    EXPECT_EQ(picture.message, "Made a puzzle picture: " + folder + "/" + c.made);
    EXPECT_EQ(Names(folder), c.expected);
    EXPECT_EQ(FileBytes(folder + "\\" + c.made), picture.bmp);
    ASSERT_GE(picture.bmp.size(), 54u);
    EXPECT_EQ(picture.bmp[18] | picture.bmp[19] << 8, 240);
    EXPECT_EQ(picture.bmp[22] | picture.bmp[23] << 8, 240);
    // The chosen file is never written.
    EXPECT_EQ(FileBytes(chosen), photo);
}

INSTANTIATE_TEST_SUITE_P(Picture, MadeNameTest, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return info.param.name; });

} // namespace

// The input box as "New Game" opens it: its answers, the completion of paths in its field,
// "Browse…" with the desktop's file dialog, and the puzzle pictures made from other pictures.
#include "app/frmMain.h"
#include "board/tiles.h"
#include "platform/dialogs.h"
#include "platform/lifetime.h"
#include "platform/qt/inputdialog.h"
#include "platform/qt/qtaccess.h"
#include "support/first_paint.h"
#include "support/testkit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <cmath>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <malloc.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using ::PrintTo;

const std::string kPrompt = "Type in the path:\r\n(Press enter to use default)";

// Opens the box, hands it to answer (which must close it) and returns what the box returned.
std::string AskWith(const std::string& defaultText, const platform::BrowseAction& browse,
                    std::function<void(platform::InputDialog*)> answer) {
    AnswerInputBox([answer](platform::InputDialog* dialog) {
        // Keys go where a player's would: to the active window's focused field.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        answer(dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the box is still open";
            dialog->reject();
        }
    });
    return platform::InputBox(kPrompt, "Choose a picture", defaultText, browse);
}

std::optional<platform::BrowseResult> ChooseNothing(const std::string&) {
    return std::nullopt;
}

// Types into the field until the completion list offers something; returns what it offers.
QStringList TypeUntilOffered(platform::InputDialog* dialog, const QString& typed) {
    QCompleter* completer = dialog->field()->completer();
    if (!completer) {
        ADD_FAILURE() << "the field has no completion";
        return {};
    }
    auto* model = qobject_cast<QFileSystemModel*>(completer->model());
    if (!model) {
        ADD_FAILURE() << "the completion is not over the file system";
        return {};
    }
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    QTest::keyClicks(dialog->field(), typed);
    const QString folder = QFileInfo(typed).path();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QList<QVariant>& signal : loaded) {
                if (signal.at(0).toString() == folder)
                    return true;
            }
            return false;
        },
        5000))
        << "the folder was not loaded";
    EXPECT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 5000));
    QStringList offered;
    for (int row = 0; row < completer->completionCount(); ++row) {
        completer->setCurrentRow(row);
        offered << completer->currentCompletion();
    }
    completer->popup()->setCurrentIndex({});
    // The model lists a folder in the order its thread found the files.
    offered.sort();
    return offered;
}

struct FileDialogSeen {
    QString title;
    QString folder;
    QStringList filters;
    QString shownFilter;
};

// Answers the file dialog that "Browse…" opens: notes what it shows, then chooses path, or
// cancels when path is empty.
void AnswerFileDialog(const QString& path, FileDialogSeen* seen = nullptr) {
    AnswerModal([path, seen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << "the open dialog is not the file dialog";
        if (seen)
            *seen = {dialog->windowTitle(), dialog->directory().absolutePath(),
                     dialog->nameFilters(), dialog->selectedNameFilter()};
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed into its name field: selectFile() leaves that field as it is while it has the
        // focus.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr) << "the file dialog has no name field";
        name->setText(path);
        // As its Open button does; QFileDialog keeps its own accept() protected.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// A JPEG whose Exif orientation tag says how to turn the stored pixels upright: Qt writes
// none, so an APP1 segment is put in after the JFIF one by hand.
void WriteJpegWithOrientation(const QString& path, const QImage& stored, quint16 orientation) {
    WriteJpeg(path, stored);
    QByteArray jpeg = ReadFile(path);
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8\xFF\xE0"));
    const int afterApp0 = 4 + qFromBigEndian<quint16>(jpeg.constData() + 4);
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);          // big-endian, first IFD at 8
    tiff += QByteArray("\x00\x01", 2);                         // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, 1
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xFF);
    tiff += QByteArray(2 + 4, '\0'); // padding, no next IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xFF);
    jpeg.insert(afterApp0, segment + payload);
    WriteFile(path, jpeg);
}

// The colour that the made picture shows for each block of a GridPhoto, and beside it.
void ExpectGrid(const QImage& made, int transparentBlock = -1) {
    ASSERT_EQ(made.size(), QSize(240, 240));
    for (int n = 0; n < 9; ++n) {
        const QColor expected =
            n == transparentBlock ? QColor(Qt::white) : QColor::fromRgb(PieceColor(n));
        const int column = n / 3;
        const int row = n % 3;
        // The centre of the block, and its outer edges, where the parts beside the square
        // would show if they were in.
        std::vector<QPoint> points = {{80 * column + 40, 80 * row + 40}};
        if (column != 1)
            points.push_back({column == 0 ? 6 : 233, 80 * row + 40});
        if (row != 1)
            points.push_back({80 * column + 40, row == 0 ? 6 : 233});
        for (const QPoint point : points) {
            const QColor seen = made.pixelColor(point);
            EXPECT_NEAR(seen.red(), expected.red(), 12)
                << "block " << n << " at " << point.x() << "," << point.y();
            EXPECT_NEAR(seen.green(), expected.green(), 12)
                << "block " << n << " at " << point.x() << "," << point.y();
            EXPECT_NEAR(seen.blue(), expected.blue(), 12)
                << "block " << n << " at " << point.x() << "," << point.y();
        }
    }
}

// Bits a pixel, as the BMP's header says.
int BmpBitCount(const QString& path) {
    const QByteArray bytes = ReadFile(path);
    return bytes.size() < 30 ? 0 : qFromLittleEndian<quint16>(bytes.constData() + 28);
}

// Where made pictures go, as the player's data folder names it.
QString PictureFolder() {
    return qEnvironmentVariable("XDG_DATA_HOME") + "/plaquor/pictures";
}

class ChooserTest : public AppDirTest {
protected:
    // The file dialog as Qt draws it, whatever the desktop offers.
    ChooserTest() {
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        // The run's own data home, shared by the tests of one process: each starts without
        // the program's data folder.
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        EXPECT_TRUE(data.startsWith(QDir::tempPath() + "/plaquor-home-")) << data.toStdString();
        if (data.startsWith(QDir::tempPath() + "/plaquor-home-"))
            QDir(data + "/plaquor").removeRecursively();
    }

    void Touch(const QString& name) { WriteFile(FilePath(name), {}); }
};

TEST_F(ChooserTest, CompletionOffersTheMatchingFilesAndFoldersOfAFolder) {
    Touch("holiday.bmp");
    Touch("other.bmp");
    ASSERT_TRUE(QDir(dir_.path()).mkdir("holidays"));
    QStringList offered;
    AskWith("", ChooseNothing, [&](platform::InputDialog* dialog) {
        offered = TypeUntilOffered(dialog, FilePath("hol"));
        dialog->reject();
    });
    EXPECT_EQ(offered, (QStringList{FilePath("holiday.bmp"), FilePath("holidays")}));
}

struct ListEnter {
    const char* name;
    bool highlight; // moves to the offered file before Enter
    const char* field;
};

class ListEnterTest : public ChooserTest, public ::testing::WithParamInterface<ListEnter> {};

TEST_P(ListEnterTest, EnterInTheListClosesItTakingItsChoiceAndASecondEnterReturns) {
    Touch("holiday.bmp");
    bool open = false;
    QString field;
    const std::string answer = AskWith("", ChooseNothing, [&](platform::InputDialog* dialog) {
        TypeUntilOffered(dialog, FilePath("hol"));
        QAbstractItemView* list = dialog->field()->completer()->popup();
        if (GetParam().highlight)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        open = dialog->isVisible() && !list->isVisible();
        field = dialog->field()->text();
        QTest::keyClick(dialog->field(), Qt::Key_Return);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(field, FilePath(GetParam().field));
    EXPECT_EQ(answer, Path(GetParam().field));
}

INSTANTIATE_TEST_SUITE_P(
    Chooser, ListEnterTest,
    ::testing::Values(ListEnter{.name = "Highlighted", .highlight = true, .field = "holiday.bmp"},
                      ListEnter{.name = "NothingHighlighted", .highlight = false, .field = "hol"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ChooserTest, EscapeInTheCompletionListClosesOnlyTheList) {
    Touch("holiday.bmp");
    bool open = false;
    QString field;
    const std::string answer = AskWith("", ChooseNothing, [&](platform::InputDialog* dialog) {
        TypeUntilOffered(dialog, FilePath("hol"));
        QAbstractItemView* list = dialog->field()->completer()->popup();
        QTest::keyClick(list, Qt::Key_Escape);
        open = dialog->isVisible() && !list->isVisible();
        field = dialog->field()->text();
        QTest::keyClick(dialog->field(), Qt::Key_Return);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(field, FilePath("hol"));
    EXPECT_EQ(answer, Path("hol"));
}

struct Answer {
    const char* name;
    QString typed; // replaces the default text when not empty
    std::function<void(platform::InputDialog*)> close;
    bool returnsField;
};

const std::vector<Answer> kAnswers = {
    {.name = "Ok",
     .typed = "",
     .close = [](platform::InputDialog* d) { d->buttons()->button(QDialogButtonBox::Ok)->click(); },
     .returnsField = true},
    {.name = "TypedThenOk",
     .typed = " /tmp/a picture.bmp ",
     .close = [](platform::InputDialog* d) { d->buttons()->button(QDialogButtonBox::Ok)->click(); },
     .returnsField = true},
    {.name = "Enter",
     .typed = "",
     .close = [](platform::InputDialog* d) { QTest::keyClick(d->field(), Qt::Key_Return); },
     .returnsField = true},
    {.name = "TypedThenEnter",
     .typed = "relative/other.bmp",
     .close = [](platform::InputDialog* d) { QTest::keyClick(d->field(), Qt::Key_Enter); },
     .returnsField = true},
    {.name = "EnterOnAFocusedBrowse",
     .typed = "",
     .close =
         [](platform::InputDialog* d) {
             d->browseButton()->setFocus();
             QTest::keyClick(d->browseButton(), Qt::Key_Return);
         },
     .returnsField = true},
    {.name = "Cancel",
     .typed = "/tmp/other.bmp",
     .close =
         [](platform::InputDialog* d) { d->buttons()->button(QDialogButtonBox::Cancel)->click(); },
     .returnsField = false},
    {.name = "Escape",
     .typed = "/tmp/other.bmp",
     .close = [](platform::InputDialog* d) { QTest::keyClick(d->field(), Qt::Key_Escape); },
     .returnsField = false},
    {.name = "CloseBox",
     .typed = "",
     .close = [](platform::InputDialog* d) { d->close(); },
     .returnsField = false},
};

class AnswerTest : public ChooserTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(AnswerTest, ReturnsTheFieldExactlyOrNothing) {
    const std::string fallback = Path("puzzle.bmp");
    QString title, prompt, field, browse, message;
    int browsed = 0;
    const std::string answer = AskWith(
        fallback,
        [&](const std::string&) {
            ++browsed;
            return std::nullopt;
        },
        [&](platform::InputDialog* dialog) {
            title = dialog->windowTitle();
            prompt = dialog->prompt()->text();
            field = dialog->field()->text();
            browse = dialog->browseButton()->text();
            message = dialog->message()->text();
            if (!GetParam().typed.isEmpty()) {
                dialog->field()->selectAll();
                QTest::keyClicks(dialog->field(), GetParam().typed);
                dialog->field()->completer()->popup()->hide();
            }
            GetParam().close(dialog);
        });
    EXPECT_EQ(title, "Choose a picture");
    EXPECT_EQ(prompt, "Type in the path:\n(Press enter to use default)");
    EXPECT_EQ(field.toStdString(), fallback);
    EXPECT_EQ(browse, "Browse…");
    EXPECT_EQ(message, "");
    EXPECT_EQ(browsed, 0);
    const std::string typed = GetParam().typed.toStdString();
    EXPECT_EQ(answer, !GetParam().returnsField ? "" : typed.empty() ? fallback : typed);
}

INSTANTIATE_TEST_SUITE_P(Chooser, AnswerTest, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return info.param.name; });

// The game's "New Game" box over the started window.
class NewGameBrowseTest : public ChooserTest {
protected:
    NewGameBrowseTest() {
        QImage grey(240, 240, QImage::Format_RGB32);
        grey.fill(Qt::gray);
        WriteBmp(FilePath("puzzle.bmp"), grey);
        platform::Start(form);
    }

    // Clicks "New Game" and answers its box, which answer must close.
    void NewGame(std::function<void(platform::InputDialog*)> answer) {
        AnswerInputBox([answer](platform::InputDialog* dialog) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            answer(dialog);
        });
        QTest::mouseClick(platform::WidgetOf(form.cmdNewGame), Qt::LeftButton);
    }

    // The window shows the board drawn from picture.
    void ExpectBoardOf(const QImage& picture) {
        ASSERT_FALSE(platform::HasEnded());
        ASSERT_EQ(Tiles.size(), 9u);
        EXPECT_EQ(WrongPixelsPerCell(platform::WidgetOf(form)->grab().toImage(),
                                     ExpectedBoard(picture, form.shpBlackTile.BackColor(), false)),
                  std::vector<int>(9, 0));
    }

    // Browses to chosen in the box, notes what the box shows then, and presses Enter where
    // the focus is.
    void BrowseThenEnter(const QString& chosen) {
        NewGame([&](platform::InputDialog* dialog) {
            AnswerFileDialog(chosen);
            // By the mouse, as a player would: the press gives the button the focus.
            QTest::mouseClick(dialog->browseButton(), Qt::LeftButton);
            field = dialog->field()->text();
            message = dialog->message()->text();
            // The box is the active window again once the file dialog has gone.
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            focusInField = QApplication::focusWidget() == dialog->field();
            if (QApplication::focusWidget())
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            open = dialog->isVisible();
            if (open)
                dialog->reject();
        });
    }

    std::pair<QString, QString> BrowseThenCancel(const QString& chosen);

    FrmMain form;
    QString field;
    QString message;
    bool focusInField = false;
    bool open = false;
};

TEST_F(NewGameBrowseTest, ABoardPictureIsTakenAsItIsAndEnterStartsTheGameOnIt) {
    WriteBmp(FilePath("chosen.bmp"), NinePiecePicture());
    const QByteArray before = ReadFile(FilePath("chosen.bmp"));

    BrowseThenEnter(FilePath("chosen.bmp"));

    EXPECT_EQ(field, FilePath("chosen.bmp"));
    EXPECT_EQ(message, "");
    EXPECT_TRUE(focusInField);
    EXPECT_FALSE(open);
    EXPECT_FALSE(QFileInfo::exists(PictureFolder()));
    EXPECT_EQ(ReadFile(FilePath("chosen.bmp")), before);
    ExpectBoardOf(NinePiecePicture());
}

TEST_F(NewGameBrowseTest, CancelInTheFileDialogLeavesTheBoxAsItWas) {
    QString fieldAfter, messageAfter;
    bool open = false;
    NewGame([&](platform::InputDialog* dialog) {
        dialog->field()->setText(FilePath("typed.bmp"));
        AnswerFileDialog("");
        dialog->browseButton()->click();
        fieldAfter = dialog->field()->text();
        messageAfter = dialog->message()->text();
        open = dialog->isVisible();
        dialog->reject();
    });
    EXPECT_EQ(fieldAfter, FilePath("typed.bmp"));
    EXPECT_EQ(messageAfter, "");
    EXPECT_TRUE(open);
    EXPECT_FALSE(QFileInfo::exists(PictureFolder()));
}

struct Choice {
    const char* name;
    const char* file; // the chosen file, in the test's folder
    std::function<void(const QString&)> make;
    const char* made; // the picture made, in the picture folder; none when the file is refused
    int transparentBlock = -1;
};

const std::vector<Choice> kChoices = {
    {.name = "JpegPhoto",
     .file = "holiday.jpg",
     .make =
         [](const QString& path) {
             WriteJpeg(path, GridPhoto({1024, 768}));
         },
     .made = "holiday.bmp"},
    {.name = "TallJpegPhoto",
     .file = "tower.JPG",
     .make =
         [](const QString& path) {
             WriteJpeg(path, GridPhoto({600, 1400}));
         },
     .made = "tower.bmp"},
    {.name = "LargeJpegPhoto",
     .file = "big.jpeg",
     .make =
         [](const QString& path) {
             WriteJpeg(path, GridPhoto({4000, 3000}));
         },
     .made = "big.bmp"},
    {.name = "PngWithTransparency",
     .file = "sticker.png",
     .make =
         [](const QString& path) {
             ASSERT_TRUE(GridPhoto({300, 200}, 4).save(path, "png"));
         },
     .made = "sticker.bmp",
     .transparentBlock = 4},
    {.name = "PngLargerThanTheGameLoads",
     .file = "poster.png",
     // 900 x 4800 pixels of 4 bytes, read whole: above the 16 MiB that the game's loader
     // decodes.
     .make =
         [](const QString& path) {
             ASSERT_TRUE(GridPhoto({900, 4800}).save(path, "png"));
         },
     .made = "poster.bmp"},
    {.name = "PngNamedOnlyByItsSuffix",
     .file = ".png",
     .make =
         [](const QString& path) {
             ASSERT_TRUE(GridPhoto({300, 200}).save(path, "png"));
         },
     .made = "picture.bmp"},
    {.name = "JpegTurnedByItsExifTag",
     .file = "turned.jpg",
     // Orientation 6: the stored pixels are to be turned a quarter clockwise to stand upright.
     .make =
         [](const QString& path) {
             WriteJpegWithOrientation(
                 path, GridPhoto({800, 600}).transformed(QTransform().rotate(-90)), 6);
         },
     .made = "turned.bmp"},
    {.name = "BmpOfAnotherSize",
     .file = "wide.bmp",
     .make =
         [](const QString& path) {
             WriteBmp(path, GridPhoto({360, 240}));
         },
     .made = "wide.bmp"},
    {.name = "TextNamedJpeg",
     .file = "notes.jpg",
     .make = [](const QString& path) { WriteFile(path, "Shopping: milk, bread, eggs.\n"); },
     .made = nullptr},
    {.name = "TruncatedBoardBmp",
     .file = "cut.bmp",
     .make =
         [](const QString& path) {
             WriteBmp(path, NinePiecePicture());
             const QByteArray whole = ReadFile(path);
             WriteFile(path, whole.left(whole.size() / 2));
             // Qt still decodes it, with the missing rows undefined.
             ASSERT_FALSE(QImage(path).isNull());
         },
     .made = nullptr},
};

class ChoiceTest : public NewGameBrowseTest, public ::testing::WithParamInterface<Choice> {};

TEST_P(ChoiceTest, APictureIsMadeOrTheFileRefusedAndEnterStartsOnTheField) {
    const Choice& c = GetParam();
    c.make(FilePath(c.file));
    const QByteArray chosen = ReadFile(FilePath(c.file));
    const QString made = c.made ? PictureFolder() + "/" + c.made : QString();

    BrowseThenEnter(FilePath(c.file));

    EXPECT_EQ(ReadFile(FilePath(c.file)), chosen);
    EXPECT_TRUE(focusInField);
    EXPECT_FALSE(open);
    if (c.made) {
        EXPECT_EQ(field, made);
        EXPECT_EQ(message, "Made a puzzle picture: " + made);
        EXPECT_EQ(QDir(PictureFolder()).entryList(QDir::Files), QStringList{c.made});
        EXPECT_EQ(BmpBitCount(made), 24);
        ExpectGrid(QImage(made), c.transparentBlock);
        ExpectBoardOf(QImage(made));
    } else {
        EXPECT_EQ(field, FilePath("puzzle.bmp"));
        EXPECT_EQ(message, QString("Not a picture: ") + c.file);
        EXPECT_FALSE(QFileInfo::exists(PictureFolder()));
        ExpectBoardOf(QImage(FilePath("puzzle.bmp")));
    }
}

INSTANTIATE_TEST_SUITE_P(Chooser, ChoiceTest, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return info.param.name; });

// Browses to chosen in the box and hands back the field and the message line, then cancels.
std::pair<QString, QString> NewGameBrowseTest::BrowseThenCancel(const QString& chosen) {
    std::pair<QString, QString> shown;
    NewGame([&](platform::InputDialog* dialog) {
        AnswerFileDialog(chosen);
        dialog->browseButton()->click();
        shown = {dialog->field()->text(), dialog->message()->text()};
        dialog->buttons()->button(QDialogButtonBox::Cancel)->click();
    });
    return shown;
}

TEST_F(NewGameBrowseTest, APictureMadeStaysWhenTheBoxIsCancelled) {
    WriteJpeg(FilePath("holiday.jpg"), GridPhoto({1024, 768}));
    const std::vector<TileRec> board = Tiles;

    const auto [shownField, shownMessage] = BrowseThenCancel(FilePath("holiday.jpg"));

    EXPECT_EQ(shownField, PictureFolder() + "/holiday.bmp");
    ExpectGrid(QImage(PictureFolder() + "/holiday.bmp"));
    EXPECT_EQ(Tiles.size(), board.size());
    ExpectBoardOf(QImage(FilePath("puzzle.bmp")));
}

TEST_F(NewGameBrowseTest, ASecondPhotoOfTheSameNameGetsANumberAndTheSamePhotoNoNewFile) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath("one"));
    ASSERT_TRUE(QDir(dir_.path()).mkpath("two"));
    WriteJpeg(FilePath("one/holiday.jpg"), GridPhoto({1024, 768}));
    WriteJpeg(FilePath("two/holiday.jpg"), GridPhoto({1024, 768}).mirrored(true, false));
    const QString first = PictureFolder() + "/holiday.bmp";
    const QString second = PictureFolder() + "/holiday-2.bmp";

    EXPECT_EQ(BrowseThenCancel(FilePath("one/holiday.jpg")).first, first);
    const QByteArray firstBytes = ReadFile(first);
    EXPECT_EQ(BrowseThenCancel(FilePath("two/holiday.jpg")),
              std::make_pair(second, "Made a puzzle picture: " + second));
    EXPECT_EQ(BrowseThenCancel(FilePath("one/holiday.jpg")).first, first);
    EXPECT_EQ(BrowseThenCancel(FilePath("two/holiday.jpg")).first, second);

    EXPECT_EQ(QDir(PictureFolder()).entryList(QDir::Files),
              (QStringList{"holiday-2.bmp", "holiday.bmp"}));
    EXPECT_EQ(ReadFile(first), firstBytes);
    EXPECT_NE(ReadFile(second), firstBytes);
    ExpectGrid(QImage(first));
}

TEST_F(NewGameBrowseTest, APictureFolderThatCannotBeMadeIsSaidAndTheFieldStays) {
    WriteJpeg(FilePath("holiday.jpg"), GridPhoto({1024, 768}));
    // A file where the folder should be stops its making, for root too.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(PictureFolder()).path()));
    WriteFile(PictureFolder(), "in the way");

    EXPECT_EQ(BrowseThenCancel(FilePath("holiday.jpg")),
              std::make_pair(FilePath("puzzle.bmp"), "Cannot save in " + PictureFolder()));
    EXPECT_EQ(ReadFile(PictureFolder()), "in the way");
}

#ifdef __SANITIZE_ADDRESS__
// From the sanitizer runtime, whose header GCC does not install.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// What the game holds, with every cache as Qt left it.
struct MemoryInUse {
    std::ptrdiff_t heap = 0;
    // Resident bytes; 0 under AddressSanitizer, whose quarantine keeps what is freed.
    std::ptrdiff_t resident = 0;
};

MemoryInUse InUse() {
    MemoryInUse memory;
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer's allocator takes the place of the C library's.
    memory.heap = std::ptrdiff_t(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 heap = mallinfo2();
    memory.heap = std::ptrdiff_t(heap.uordblks + heap.hblkhd);
    QFile status("/proc/self/status");
    EXPECT_TRUE(status.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch resident =
        QRegularExpression(R"(VmRSS:\s*(\d+) kB)").match(QString::fromLatin1(status.readAll()));
    EXPECT_TRUE(resident.hasMatch());
    memory.resident = std::ptrdiff_t(resident.captured(1).toLongLong()) * 1024;
#endif
    return memory;
}

// A label shows all of its lines: inside the box, and as tall as they are.
void ExpectWhole(const QWidget* box, const QLabel* label, int lines) {
    SCOPED_TRACE(label->text().toStdString());
    EXPECT_TRUE(box->rect().contains(label->geometry()))
        << label->geometry().width() << "x" << label->geometry().height() << " in " << box->width()
        << "x" << box->height();
    EXPECT_GE(label->height(), lines * label->fontMetrics().lineSpacing());
}

class BoxMessageTest : public NewGameBrowseTest,
                       public ::testing::WithParamInterface<std::pair<const char*, QString>> {};

TEST_P(BoxMessageTest, TheBoxShowsEveryLineOfItsPromptAndOfTheMessageAtItsOwnWidth) {
    const QString name = GetParam().second;
    WriteJpeg(FilePath(name), GridPhoto({64, 48}));
    NewGame([&](platform::InputDialog* dialog) {
        const int width = dialog->width();
        AnswerFileDialog(FilePath(name));
        dialog->browseButton()->click();
        // The box takes its new size from the layout's next pass.
        QTest::qWait(20);
        const QLabel* message = dialog->message();
        ASSERT_EQ(message->text(), "Made a puzzle picture: " + PictureFolder() + "/" +
                                       QFileInfo(name).completeBaseName() + ".bmp");
        // At least as many lines as the text is wide.
        const int lines = int(std::ceil(
            double(message->fontMetrics().horizontalAdvance(message->text())) / message->width()));
        EXPECT_GE(lines, 2);
        ExpectWhole(dialog, dialog->prompt(), 4);
        ExpectWhole(dialog, message, lines);
        EXPECT_EQ(dialog->width(), width);
        dialog->reject();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Chooser, BoxMessageTest,
    ::testing::Values(
        std::pair("Words", QString("holiday by the sea with the family, the dog and the cat.jpg")),
        std::pair("OneLongName", QString(200, 'x') + ".jpg")),
    [](const auto& info) { return info.param.first; });

// How much the heap and the resident memory grow over count runs of cycle, after warm runs
// have filled what Qt keeps for good.
MemoryInUse Growth(int warm, int count, const std::function<void()>& cycle) {
    for (int n = 0; n < warm; ++n)
        cycle();
    const MemoryInUse start = InUse();
    for (int n = 0; n < count; ++n)
        cycle();
    const MemoryInUse end = InUse();
    std::cout << count << " runs after " << warm << ": heap from " << start.heap << " to "
              << end.heap << " bytes, resident from " << start.resident << " to " << end.resident
              << "\n";
    return {end.heap - start.heap, end.resident - start.resident};
}

// The resident memory moves by whole pages, and by what the C library keeps or hands back.
void ExpectGrowthBelow(const MemoryInUse& growth, std::ptrdiff_t heapBound) {
    EXPECT_LT(growth.heap, heapBound);
    EXPECT_LT(growth.resident, std::ptrdiff_t{1} << 20);
}

// Answers each box as soon as it runs.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::function<void(platform::InputDialog*)> answer) {
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            if (auto* box = dynamic_cast<platform::InputDialog*>(QApplication::activeModalWidget()))
                answer(box);
        });
        timer_.start(0);
    }

private:
    QTimer timer_;
};

TEST_F(NewGameBrowseTest, OpeningAndClosingTheBoxLeavesTheHeapAsItWas) {
    int closed = 0;
    const BoxAnswerer closer([&closed](platform::InputDialog* box) {
        box->reject();
        ++closed;
    });
    QWidget* newGame = platform::WidgetOf(form.cmdNewGame);
    // The game as a player sees it before the first "New Game": shown and drawn, its text
    // machinery set up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform::WidgetOf(form)));
    platform::WidgetOf(form)->grab();
    ExpectGrowthBelow(Growth(20, 2000, [&] { QTest::mouseClick(newGame, Qt::LeftButton); }),
                      256 * 1024);
    EXPECT_EQ(closed, 2020);
}

TEST_F(NewGameBrowseTest, TypedNewGamesLeaveTheHeapAsItWas) {
    WriteBmp(FilePath("other.bmp"), NinePiecePicture());
    const QString typed = FilePath("other.bmp");
    int started = 0;
    // Types the file's name over the default one, then presses Enter on the field until the
    // box has gone.
    const BoxAnswerer typist([&typed](platform::InputDialog* box) {
        const QString text = box->field()->text();
        if (text != typed) {
            const int name = int(text.lastIndexOf('/')) + 1;
            box->field()->setSelection(name, int(text.size()) - name);
            QTest::keyClicks(box->field(), "other.bmp");
            return;
        }
        box->field()->completer()->popup()->hide();
        QTest::keyClick(box->field(), Qt::Key_Return);
    });
    QWidget* newGame = platform::WidgetOf(form.cmdNewGame);
    const auto cycle = [&] {
        QTest::mouseClick(newGame, Qt::LeftButton);
        started += !platform::HasEnded() && Tiles.size() == 9;
    };
    ExpectGrowthBelow(Growth(20, 1000, cycle), 1 << 20);
    EXPECT_EQ(started, 1020);
    ExpectBoardOf(NinePiecePicture());
}

// Waits until widget is on the screen and has painted itself, as a player would see it.
void WaitUntilPainted(QWidget* widget) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    bool painted = false;
    const AfterFirstPaint watch(widget, [&painted] { painted = true; });
    widget->update();
    ASSERT_TRUE(QTest::qWaitFor([&painted] { return painted; }, 5000));
}

TEST_F(NewGameBrowseTest, OpeningTheFileDialogAgainAndAgainLeavesTheHeapAsItWas) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir("photos"));
    WriteJpeg(FilePath("photos/holiday.jpg"), GridPhoto({64, 48}));
    const QString photo = FilePath("photos/holiday.jpg");
    int opened = 0;
    int escaped = 0;
    int made = 0;
    NewGame([&](platform::InputDialog* dialog) {
        dialog->field()->setText(photo);
        const auto cycle = [&] {
            // Every other time the photo is chosen, else the dialog is shut by Escape.
            const bool choose = opened % 2 == 0;
            AnswerModal([&, choose](QWidget* modal) {
                auto* files = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(files, nullptr) << "the open dialog is not the file dialog";
                WaitUntilPainted(files);
                // Typed into the dialog's focused name field, or Escape there.
                QWidget* focus = files->focusWidget() ? files->focusWidget() : files;
                if (choose)
                    QTest::keyClicks(focus, photo);
                QTest::keyClick(focus, choose ? Qt::Key_Return : Qt::Key_Escape);
                escaped += !choose && files->isHidden();
            });
            QTest::mouseClick(dialog->browseButton(), Qt::LeftButton);
            made += choose && dialog->field()->text() == PictureFolder() + "/holiday.bmp";
            ++opened;
        };
        ExpectGrowthBelow(Growth(20, 300, cycle), 1 << 20);
        dialog->reject();
    });
    EXPECT_EQ(opened, 320);
    EXPECT_EQ(escaped, 160);
    EXPECT_EQ(made, 160);
}

struct StartCase {
    const char* name;
    const char* field;   // relative to the test's folder; "@" for the default text
    bool picturesFolder; // whether the player has a Pictures folder
    const char* start;   // "app/..." in the test's folder, "home", "pictures"
};

const std::vector<StartCase> kStartCases = {
    {.name = "FolderOfTheField",
     .field = "photos/holiday.bmp",
     .picturesFolder = true,
     .start = "photos"},
    {.name = "FieldNamingAFolder", .field = "photos", .picturesFolder = true, .start = "photos"},
    {.name = "ProgramFolderGivesPictures",
     .field = "@",
     .picturesFolder = true,
     .start = "pictures"},
    {.name = "ProgramFolderWithoutPicturesGivesHome",
     .field = "@",
     .picturesFolder = false,
     .start = "home"},
    {.name = "MissingFolderGivesPictures",
     .field = "gone/holiday.bmp",
     .picturesFolder = true,
     .start = "pictures"},
    {.name = "EmptyFieldWithoutPicturesGivesHome",
     .field = "",
     .picturesFolder = false,
     .start = "home"},
};

class StartFolderTest : public NewGameBrowseTest,
                        public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartFolderTest, TheFileDialogStartsWhereThePlayerWouldLook) {
    const StartCase& c = GetParam();
    const QString home = qEnvironmentVariable("HOME");
    ASSERT_TRUE(QDir(dir_.path()).mkdir("photos"));
    // The home is the run's, shared by the cases of one process.
    QDir pictures(home + "/Pictures");
    ASSERT_TRUE(c.picturesFolder ? pictures.mkpath(".") : pictures.removeRecursively());
    const QString typed = QString(c.field) == "@"      ? FilePath("puzzle.bmp")
                          : QString(c.field).isEmpty() ? QString()
                                                       : FilePath(c.field);
    const QString start = QString(c.start) == "home"       ? home
                          : QString(c.start) == "pictures" ? home + "/Pictures"
                                                           : FilePath(c.start);
    FileDialogSeen seen;
    NewGame([&](platform::InputDialog* dialog) {
        dialog->field()->setText(typed);
        AnswerFileDialog("", &seen);
        dialog->browseButton()->click();
        dialog->reject();
    });
    EXPECT_EQ(seen.title, "Choose a picture");
    EXPECT_EQ(QFileInfo(seen.folder).canonicalFilePath(), QFileInfo(start).canonicalFilePath());
    ASSERT_EQ(seen.filters.size(), 3);
    EXPECT_EQ(seen.filters[0], "BMP pictures (*.bmp *.BMP)");
    EXPECT_EQ(seen.filters[2], "All files (*)");
    for (const QString pattern : {"*.bmp", "*.BMP", "*.png", "*.jpg", "*.JPG", "*.jpeg", "*.gif"})
        EXPECT_TRUE(seen.filters[1].split(QRegularExpression("[( )]")).contains(pattern))
            << pattern.toStdString();
    EXPECT_TRUE(seen.filters[1].startsWith("All pictures ("));
    EXPECT_EQ(seen.shownFilter, seen.filters[1]);
}

INSTANTIATE_TEST_SUITE_P(Chooser, StartFolderTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return info.param.name; });

} // namespace

// The input box as "New Game" opens it: its answers, the completion of paths in its field,
// "Browse…" with the desktop's file dialog, and the puzzle pictures made from other pictures.
#include "app/frmMain.h"
#include "board/tiles.h"
#include "platform/inputdialog.h"
#include "platform/qtaccess.h"
#include "platform/toolkit.h"
#include "support/testkit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

const std::string kPrompt = "Type in the path:\r\n(Press enter to use default)";

// Opens the box, hands it to answer (which must close it) and returns what the box returned.
std::string AskWith(const std::string& defaultText, const platform::BrowseAction& browse,
                    std::function<void(platform::InputDialog*)> answer) {
    AnswerModal([answer](QWidget* modal) {
        auto* dialog = dynamic_cast<platform::InputDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << "the open dialog is not the input box";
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
};

// Answers the file dialog that "Browse…" opens: notes what it shows, then chooses path, or
// cancels when path is empty.
void AnswerFileDialog(const QString& path, FileDialogSeen* seen = nullptr) {
    AnswerModal([path, seen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << "the open dialog is not the file dialog";
        if (seen)
            *seen = {dialog->windowTitle(), dialog->directory().absolutePath(),
                     dialog->nameFilters()};
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        // As its Open button does; QFileDialog keeps its own accept() protected.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Where made pictures go, as the player's data folder names it.
QString PictureFolder() {
    return qEnvironmentVariable("XDG_DATA_HOME") + "/plaquor/pictures";
}

class ChooserTest : public AppDirTest {
protected:
    // The file dialog as Qt draws it, whatever the desktop offers.
    ChooserTest() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

    void Touch(const QString& name) {
        ASSERT_TRUE(QFile(FilePath(name)).open(QIODevice::WriteOnly));
    }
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

TEST_F(ChooserTest, EnterInTheCompletionListTakesItsChoiceAndASecondEnterReturnsIt) {
    Touch("holiday.bmp");
    bool open = false;
    QString field;
    const std::string answer = AskWith("", ChooseNothing, [&](platform::InputDialog* dialog) {
        TypeUntilOffered(dialog, FilePath("hol"));
        QAbstractItemView* list = dialog->field()->completer()->popup();
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        open = dialog->isVisible() && !list->isVisible();
        field = dialog->field()->text();
        QTest::keyClick(dialog->field(), Qt::Key_Return);
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(field, FilePath("holiday.bmp"));
    EXPECT_EQ(answer, Path("holiday.bmp"));
}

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
    {"Ok", "",
     [](platform::InputDialog* d) { d->buttons()->button(QDialogButtonBox::Ok)->click(); }, true},
    {"TypedThenOk", " /tmp/a picture.bmp ",
     [](platform::InputDialog* d) { d->buttons()->button(QDialogButtonBox::Ok)->click(); }, true},
    {"Enter", "", [](platform::InputDialog* d) { QTest::keyClick(d->field(), Qt::Key_Return); },
     true},
    {"TypedThenEnter", "relative/other.bmp",
     [](platform::InputDialog* d) { QTest::keyClick(d->field(), Qt::Key_Enter); }, true},
    {"EnterOnAFocusedBrowse", "",
     [](platform::InputDialog* d) {
         d->browseButton()->setFocus();
         QTest::keyClick(d->browseButton(), Qt::Key_Return);
     },
     true},
    {"Cancel", "/tmp/other.bmp",
     [](platform::InputDialog* d) { d->buttons()->button(QDialogButtonBox::Cancel)->click(); },
     false},
    {"Escape", "/tmp/other.bmp",
     [](platform::InputDialog* d) { QTest::keyClick(d->field(), Qt::Key_Escape); }, false},
    {"CloseBox", "", [](platform::InputDialog* d) { d->close(); }, false},
};

void PrintTo(const Answer& answer, std::ostream* out) {
    *out << answer.name;
}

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
        frmMain = &form;
        QImage grey(240, 240, QImage::Format_RGB32);
        grey.fill(Qt::gray);
        WriteBmp(FilePath("puzzle.bmp"), grey);
        platform::Start(form);
    }

    // Clicks "New Game" and answers its box, which answer must close.
    void NewGame(std::function<void(platform::InputDialog*)> answer) {
        AnswerModal([answer](QWidget* modal) {
            auto* dialog = dynamic_cast<platform::InputDialog*>(modal);
            ASSERT_NE(dialog, nullptr) << "the open dialog is not the input box";
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            answer(dialog);
        });
        QTest::mouseClick(platform::WidgetOf(form.cmdNewGame), Qt::LeftButton);
    }

    // Every piece but the gap shows, at its centre, the colour of its home in picture.
    void ExpectBoardOf(const QImage& picture) {
        ASSERT_FALSE(platform::HasEnded());
        ASSERT_EQ(Tiles.size(), 9u);
        const QImage shown = platform::WidgetOf(form)->grab().toImage();
        const std::int16_t gap = FindBlank();
        for (std::int16_t i = 0; i < 9; ++i) {
            if (i == gap)
                continue;
            const QColor seen = shown.pixelColor(Tiles[i].X + 40, Tiles[i].Y + 40);
            const QColor home = picture.pixelColor(80 * (i / 3) + 40, 80 * (i % 3) + 40);
            EXPECT_NEAR(seen.red(), home.red(), 3) << "piece " << i;
            EXPECT_NEAR(seen.green(), home.green(), 3) << "piece " << i;
            EXPECT_NEAR(seen.blue(), home.blue(), 3) << "piece " << i;
        }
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

    FrmMain form;
    QString field;
    QString message;
    bool focusInField = false;
    bool open = false;
};

TEST_F(NewGameBrowseTest, ABoardPictureIsTakenAsItIsAndEnterStartsTheGameOnIt) {
    WriteBmp(FilePath("chosen.bmp"), NinePiecePicture());
    const QByteArray before = [&] {
        QFile file(FilePath("chosen.bmp"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    BrowseThenEnter(FilePath("chosen.bmp"));

    EXPECT_EQ(field, FilePath("chosen.bmp"));
    EXPECT_EQ(message, "");
    EXPECT_TRUE(focusInField);
    EXPECT_FALSE(open);
    EXPECT_FALSE(QFileInfo::exists(PictureFolder()));
    QFile file(FilePath("chosen.bmp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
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

struct StartCase {
    const char* name;
    const char* field;   // relative to the test's folder; "@" for the default text
    bool picturesFolder; // whether the player has a Pictures folder
    const char* start;   // "app/..." in the test's folder, "home", "pictures"
};

const std::vector<StartCase> kStartCases = {
    {"FolderOfTheField", "photos/holiday.bmp", true, "photos"},
    {"FieldNamingAFolder", "photos", true, "photos"},
    {"ProgramFolderGivesPictures", "@", true, "pictures"},
    {"ProgramFolderWithoutPicturesGivesHome", "@", false, "home"},
    {"MissingFolderGivesPictures", "gone/holiday.bmp", true, "pictures"},
    {"EmptyFieldWithoutPicturesGivesHome", "", false, "home"},
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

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
}

INSTANTIATE_TEST_SUITE_P(Chooser, StartFolderTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return info.param.name; });

} // namespace

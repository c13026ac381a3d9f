// The input box as "New Game" opens it: its answers, the completion of paths in its field,
// "Browse…" with the desktop's file dialog, and the puzzle pictures made from other pictures.
#include "platform/inputdialog.h"
#include "platform/qtaccess.h"
#include "platform/toolkit.h"
#include "support/testkit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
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

class ChooserTest : public AppDirTest {
protected:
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

} // namespace

// A game won by ear with Orca itself: the game and Orca run in a session of their own, this test
// presses keys as a player would and decides each press from what Orca speaks alone, as its
// debug file records each utterance. It hears the board read by flat review, every slide with the
// piece that moved, the gap and the count, the congratulation and the winning count after it, and
// that Orca's own keys (the keypad's review keys, Insert+T) leave the game as it was.
#include "a11y/reader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kHear = 15000; // ms to wait for an utterance

class WonByOrca : public AppDirTest {
protected:
    WonByOrca() {
        QFile::copy(PLAQUOR_GAME, FilePath("plaquor"));
        QFile::copy(PLAQUOR_DEFAULT_PICTURE, FilePath("puzzle.bmp"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        // Orca keeps its settings, and speech-dispatcher its own, in a home of their own.
        env.insert("HOME", FilePath("home"));
        env.insert("XDG_CONFIG_HOME", FilePath("home/.config"));
        env.insert("XDG_DATA_HOME", FilePath("home/.local/share"));
        QProcessEnvironment gameEnv = env;
        // The game's leak report takes the suite's suppressions and those of Qt's bridge.
        if (env.contains("LSAN_OPTIONS")) {
            QFile suppressions(FilePath("lsan.supp"));
            EXPECT_TRUE(suppressions.open(QIODevice::WriteOnly));
            for (const char* path : {PLAQUOR_LSAN_SUPPRESSIONS, PLAQUOR_ORCA_LSAN_SUPPRESSIONS}) {
                QFile part(path);
                EXPECT_TRUE(part.open(QIODevice::ReadOnly)) << path;
                suppressions.write(part.readAll());
            }
            gameEnv.insert("LSAN_OPTIONS", "suppressions=" + FilePath("lsan.supp"));
        }
        game_.setProcessEnvironment(gameEnv);
        game_.setProcessChannelMode(QProcess::ForwardedChannels);
        orca_.setProcessEnvironment(env);
        windowManager_.setProcessEnvironment(env);
        orca_.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~WonByOrca() override {
        if (atspiStarted_)
            atspi_exit();
        for (QProcess* process : {&orca_, &game_, &windowManager_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    // Everything Orca has said so far, in order.
    std::vector<std::string> Utterances() const {
        QFile file(FilePath("orca.debug"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        static const QRegularExpression said(R"( - SPEECH OUTPUT: '(.*?)'\s*[\[{])",
                                             QRegularExpression::DotMatchesEverythingOption);
        std::vector<std::string> utterances;
        const QString log = QString::fromUtf8(file.readAll());
        for (auto match = said.globalMatch(log); match.hasNext();)
            utterances.push_back(match.next().captured(1).toStdString());
        return utterances;
    }
    // The first utterance from here on that matches, waiting for it; consumed with those before.
    std::optional<std::string> Hear(const std::string& pattern, int wait = kHear) {
        const QRegularExpression wanted(QString::fromStdString(pattern));
        std::optional<std::string> heard;
        (void)QTest::qWaitFor(
            [&] {
                const std::vector<std::string> utterances = Utterances();
                for (std::size_t i = heard_; i < utterances.size(); ++i) {
                    if (wanted.match(QString::fromStdString(utterances[i])).hasMatch()) {
                        heard = utterances[i];
                        heard_ = i + 1;
                        return true;
                    }
                }
                return false;
            },
            wait);
        return heard;
    }
    // Everything said from here on within the time, consumed.
    std::vector<std::string> HearAll(int wait) {
        QTest::qWait(wait);
        const std::vector<std::string> utterances = Utterances();
        std::vector<std::string> heard(utterances.begin() + std::min(heard_, utterances.size()),
                                       utterances.end());
        heard_ = utterances.size();
        return heard;
    }
    // The last things Orca said, for a failure's message.
    std::string Said() const {
        const std::vector<std::string> utterances = Utterances();
        std::string said = "Orca last said:";
        for (std::size_t i = utterances.size() > 20 ? utterances.size() - 20 : 0;
             i < utterances.size(); ++i)
            said += "\n  " + utterances[i];
        return said;
    }
    void Key(const QStringList& keys) { ASSERT_EQ(QProcess::execute("xdotool", keys), 0); }

    // The board as flat review reads it: the focus rests in the top row, and the next lines
    // below hold the other two; lines of other controls between them are passed over.
    std::optional<ReadingLayout> ReadBoard() {
        std::array<std::string, 9> names;
        int rows = 0;
        static const QRegularExpression cell(R"(Piece \d|Gap)");
        for (int line = 0; line < 10 && rows < 3; ++line) {
            Key({"key", line == 0 ? "KP_Up" : "KP_Page_Up"});
            const std::optional<std::string> said = Hear(".", 5000);
            if (!said)
                return std::nullopt;
            std::vector<std::string> cells;
            for (auto match = cell.globalMatch(QString::fromStdString(*said)); match.hasNext();)
                cells.push_back(match.next().captured(0).toStdString());
            if (cells.size() != 3)
                continue;
            std::copy(cells.begin(), cells.end(), names.begin() + 3 * rows++);
        }
        return rows == 3 ? LayoutOf(names) : std::nullopt;
    }

    void StartOnTheBoard(const char* settings);
    void ExpectUntouched();

    QProcess game_, orca_, windowManager_;
    bool atspiStarted_ = false;
    std::size_t heard_ = 0;
};

// The game, then Orca with the settings given (Python run as Orca's customizations), and the
// board reached: it is one Shift+Tab away, and read on arrival.
void WonByOrca::StartOnTheBoard(const char* settings) {
    const QString orca = QStandardPaths::findExecutable("orca");
    ASSERT_FALSE(orca.isEmpty()) << "no orca: scripts/install-deps.sh test installs it";
    // Orca writes its debug file in blocks; the customizations make it write each line as it
    // comes, so that what it said is read at once.
    QDir().mkpath(FilePath("home/.local/share/orca"));
    QFile customizations(FilePath("home/.local/share/orca/orca-customizations.py"));
    ASSERT_TRUE(customizations.open(QIODevice::WriteOnly));
    customizations.write(std::string("import orca.debug\n"
                                     "import orca.settings\n"
                                     "if orca.debug.debugFile:\n"
                                     "    orca.debug.debugFile.reconfigure(line_buffering=True)\n")
                             .append(settings)
                             .c_str());
    customizations.close();
    // A window manager gives the window back its activation, and so its focus, after a box.
    windowManager_.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(windowManager_.waitForStarted(kWait)) << "no openbox";
    game_.start(FilePath("plaquor"), {});
    ASSERT_TRUE(game_.waitForStarted(kWait));
    orca_.start(orca, {"--debug-file=" + FilePath("orca.debug")});
    ASSERT_TRUE(orca_.waitForStarted(kWait));
    ASSERT_TRUE(Hear("^Screen reader on")) << orca_.readAll().toStdString();
    Key({"search", "--sync", "--onlyvisible", "--name", "^Plaquor$", "windowfocus", "--sync"});
    ASSERT_TRUE(Hear("^New Game push button"));

    Key({"key", "shift+Tab"});
    ASSERT_TRUE(Hear("^Board"));
    ASSERT_TRUE(Hear("^table with 3 rows 3 columns"));
    ASSERT_TRUE(Hear(R"(^Gap at row \d column \d\. # moves: 0)"));
}

// The referee, over at-spi: the thumbnail is hidden and no move was made.
void WonByOrca::ExpectUntouched() {
    atspi_init();
    atspiStarted_ = true;
    Object app;
    for (const Object& listed : ChildrenOf(Object(atspi_get_desktop(0)))) {
        if (NameOf(listed) == "plaquor")
            app = listed;
    }
    ASSERT_TRUE(app);
    EXPECT_TRUE(Find(app, ATSPI_ROLE_PUSH_BUTTON, "Show thumbnail"));
    const std::vector<Object> windows = ChildrenOf(app);
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(TextOf(ChildrenOf(windows.front()).back()), "# moves: 0\r\nHighscore: 0");
}

TEST_F(WonByOrca, AGameIsWonFromWhatOrcaSpeaksAlone) {
    StartOnTheBoard("");
    if (HasFatalFailure())
        return;

    std::optional<ReadingLayout> layout = ReadBoard();
    ASSERT_TRUE(layout) << "flat review did not read three rows of the board";
    // Every deal can be won, and none is dealt at home.
    const std::vector<int> presses = SolvingPresses(BoardOf(*layout)).value_or(std::vector<int>{});
    ASSERT_FALSE(presses.empty()) << "the game dealt a board that no slides win, or one at home";

    // Orca's own keys are Orca's: a review key and Insert+T (Orca tells the time) slide
    // nothing and leave the thumbnail hidden, as the referee reads it over at-spi.
    Key({"key", "KP_Left"});
    Key({"keydown", "Insert", "key", "t", "keyup", "Insert"});
    ASSERT_TRUE(Hear(R"(^\d\d?:\d\d)")) << Said();
    for (const std::string& said : HearAll(1500))
        EXPECT_EQ(said.find("moves:"), std::string::npos) << said;
    ExpectUntouched();

    // Orca's where-am-I (the keypad's Enter) tells the count too.
    Key({"key", "KP_Enter"});
    ASSERT_TRUE(Hear(R"(Gap at row \d column \d\. # moves: 0\b)")) << Said();

    int moves = 0;
    for (const int press : presses) {
        const int from = 3 * (press % 3) + press / 3;
        const int gap =
            static_cast<int>(std::find(layout->pieces.begin(), layout->pieces.end(), layout->gap) -
                             layout->pieces.begin());
        const int piece = layout->pieces[from];
        std::swap(layout->pieces[from], layout->pieces[gap]);
        ++moves;
        Key({"key", ArrowFor(from, gap)});
        if (moves == static_cast<int>(presses.size()))
            break;
        // The piece that moved, where the gap is now, and the count.
        const std::string slide = "^Piece " + std::to_string(piece) + " moved\\. Gap at row " +
                                  std::to_string(from / 3 + 1) + " column " +
                                  std::to_string(from % 3 + 1) +
                                  "\\. # moves: " + std::to_string(moves) + "\\b";
        ASSERT_TRUE(Hear(slide)) << "slide " << moves << " unheard: " << slide;
    }

    ASSERT_TRUE(Hear("Woohoo!! You did it!"));
    Key({"key", "Return"});
    // Back on the board, the winning count.
    const std::optional<std::string> won =
        Hear("^Won in " + std::to_string(moves) + R"( moves; this board could be won in \d+\.)");
    ASSERT_TRUE(won) << Said();

    Key({"key", "ctrl+q"});
    ASSERT_TRUE(game_.waitForFinished(kWait));
    EXPECT_EQ(game_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(game_.exitCode(), 0);
}

// In Orca's laptop layout CapsLock is Orca's key: CapsLock+T tells the time, and the game
// neither slides nor shows its thumbnail.
TEST_F(WonByOrca, InOrcasLaptopLayoutCapsLockKeysAreOrcas) {
    StartOnTheBoard("orca.settings.keyboardLayout = orca.settings.GENERAL_KEYBOARD_LAYOUT_LAPTOP\n"
                    "orca.settings.orcaModifierKeys = orca.settings.LAPTOP_MODIFIER_KEYS\n");
    if (HasFatalFailure())
        return;
    Key({"keydown", "Caps_Lock", "key", "t", "keyup", "Caps_Lock"});
    ASSERT_TRUE(Hear(R"(^\d\d?:\d\d)")) << Said();
    for (const std::string& said : HearAll(1500))
        EXPECT_EQ(said.find("moves:"), std::string::npos) << said;
    ExpectUntouched();
}

} // namespace

// A game won by ear: the game runs as a process of its own on a virtual display with the
// accessibility bus on, and this test knows of it only what a screen reader hears over at-spi.
// It reads the nine cells, solves the board from their names alone, presses the arrows, and
// checks the names and the events after each key, the congratulation and the moves label.
#include "a11y/reader.h"

#include <algorithm>
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// The objects whose names the reader was told have changed.
std::vector<Object> renamed;

// Takes the event, which is the listener's to free.
void NoteRename(AtspiEvent* event, void*) {
    renamed.emplace_back(g_object_ref(event->source));
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

class WonByEar : public GameOverAtspi {
protected:
    WonByEar() {
        listener_ = atspi_event_listener_new(NoteRename, nullptr, nullptr);
        GError* error = nullptr;
        atspi_event_listener_register(listener_, "object:property-change:accessible-name", &error);
        Check(error);
    }
    ~WonByEar() override {
        atspi_event_listener_deregister(listener_, "object:property-change:accessible-name",
                                        nullptr);
        g_object_unref(listener_);
        renamed.clear();
    }

    AtspiEventListener* listener_ = nullptr;
};

TEST_F(WonByEar, AGameIsWonWithTheAccessibilityTreeAndTheArrowKeysAlone) {
    Launch();
    Object label = ChildrenOf(frame_).back();
    ASSERT_EQ(RoleOf(label), ATSPI_ROLE_LABEL);
    EXPECT_EQ(TextOf(label), "# moves: 0\r\nHighscore: 0");

    std::optional<ReadingLayout> layout;
    std::vector<int> presses;
    ASSERT_NO_FATAL_FAILURE(ReadDealtBoard(layout, presses));

    Focus();
    int moves = 0;
    for (const int press : presses) {
        const auto [from, gap] = SlideOf(press, *layout);
        std::swap(layout->pieces[from], layout->pieces[gap]);
        const bool wins = ++moves == static_cast<int>(presses.size());
        const std::array<std::string, 9> expected =
            wins ? NamesOf({layout->pieces, 0}) : NamesOf(*layout);
        renamed.clear();
        ASSERT_EQ(QProcess::execute("xdotool", {"key", ArrowFor(from, gap)}), 0);

        ASSERT_TRUE(QTest::qWaitFor([&] { return CellNames() == expected; }, kWait))
            << "after slide " << moves;
        // The reader was told of both cells that changed.
        for (const int cell : {from, gap}) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return std::any_of(renamed.begin(), renamed.end(), [&](const Object& told) {
                        return told.get() == Cell(cell).get();
                    });
                },
                kWait))
                << "no name change told for cell " << cell << " after slide " << moves;
        }
        if (!wins) {
            EXPECT_EQ(TextOf(label), "# moves: " + std::to_string(moves) + "\r\nHighscore: 0");
        }
    }

    Object box;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bool(box = Window(ATSPI_ROLE_ALERT, "Plaquor")); }, kWait));
    EXPECT_TRUE(Find(box, ATSPI_ROLE_LABEL, "Woohoo!! You did it!"));
    Press(Find(box, ATSPI_ROLE_PUSH_BUTTON, "OK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Window(ATSPI_ROLE_ALERT, "Plaquor"); }, kWait));
    const std::string total = std::to_string(moves);
    EXPECT_EQ(TextOf(label), "# moves: " + total + "\r\nHighscore: " + total);

    Press(Find(frame_, ATSPI_ROLE_PUSH_BUTTON, "Quit"));
    ASSERT_TRUE(game_.waitForFinished(kWait));
    EXPECT_EQ(game_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(game_.exitCode(), 0);
}

} // namespace

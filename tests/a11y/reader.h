// Reading the game as a screen reader does, over at-spi (libatspi), from a process of its own:
// the game runs on a virtual display with the accessibility bus on, and the tests know of it
// only what they read and do over the bus.
#pragma once

#include "support/board_support.h"
#include "support/solver.h"
#include "support/testkit.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <array>
#include <atspi/atspi.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Long enough for a start on a loaded two-core machine; every wait ends once its answer comes.
inline constexpr int kWait = 30000; // ms

// An at-spi object, released with its last owner.
class Object {
public:
    Object() = default;
    explicit Object(gpointer object) : object_(object) {}
    Object(const Object& other) : object_(other.object_ ? g_object_ref(other.object_) : nullptr) {}
    Object& operator=(Object other) {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Object() {
        if (object_)
            g_object_unref(object_);
    }
    AtspiAccessible* get() const { return ATSPI_ACCESSIBLE(object_); }
    explicit operator bool() const { return object_ != nullptr; }

private:
    gpointer object_ = nullptr;
};

// Fails the test with the error, if there is one.
inline void Check(GError* error) {
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
}

inline std::string Take(gchar* text) {
    std::string taken = text ? text : "";
    g_free(text);
    return taken;
}

inline std::string NameOf(const Object& object) {
    GError* error = nullptr;
    std::string name = Take(atspi_accessible_get_name(object.get(), &error));
    Check(error);
    return name;
}

inline AtspiRole RoleOf(const Object& object) {
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object.get(), &error);
    Check(error);
    return role;
}

inline std::vector<Object> ChildrenOf(const Object& object) {
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(object.get(), &error);
    Check(error);
    std::vector<Object> children;
    for (int i = 0; i < count; ++i) {
        Object child(atspi_accessible_get_child_at_index(object.get(), i, &error));
        Check(error);
        if (child)
            children.push_back(child);
    }
    return children;
}

// The first object at or beneath root, depth first, of the role and name.
inline Object Find(const Object& root, AtspiRole role, const std::string& name) {
    if (RoleOf(root) == role && NameOf(root) == name)
        return root;
    for (const Object& child : ChildrenOf(root)) {
        if (Object found = Find(child, role, name))
            return found;
    }
    return {};
}

inline std::string TextOf(const Object& object) {
    AtspiText* text = atspi_accessible_get_text_iface(object.get());
    if (!text)
        return {};
    GError* error = nullptr;
    std::string content = Take(atspi_text_get_text(text, 0, -1, &error));
    Check(error);
    g_object_unref(text);
    return content;
}

inline void Press(const Object& button) {
    AtspiAction* action = atspi_accessible_get_action_iface(button.get());
    ASSERT_NE(action, nullptr);
    GError* error = nullptr;
    EXPECT_TRUE(atspi_action_do_action(action, 0, &error));
    Check(error);
    g_object_unref(action);
}

inline bool IsActive(const Object& window) {
    AtspiStateSet* states = atspi_accessible_get_state_set(window.get());
    const bool active = atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
    g_object_unref(states);
    return active;
}

// The cell names that a board of the layout shows, in reading order.
inline std::array<std::string, 9> NamesOf(const ReadingLayout& layout) {
    std::array<std::string, 9> names;
    for (int cell = 0; cell < 9; ++cell) {
        const int piece = layout.pieces[cell];
        names[cell] = piece == layout.gap ? "Gap" : "Piece " + std::to_string(piece);
    }
    return names;
}

// The layout that the names tell: the gap's piece is the one no cell names.
inline std::optional<ReadingLayout> LayoutOf(const std::array<std::string, 9>& names) {
    ReadingLayout layout{};
    std::array<bool, 10> named{};
    int gapCell = -1;
    for (int cell = 0; cell < 9; ++cell) {
        if (names[cell] == "Gap") {
            gapCell = cell;
            continue;
        }
        if (!names[cell].starts_with("Piece "))
            return std::nullopt;
        const int piece = std::stoi(names[cell].substr(6));
        layout.pieces[cell] = piece;
        named[piece] = true;
    }
    const auto missing = std::find(named.begin() + 1, named.end(), false);
    if (gapCell < 0 || missing == named.end())
        return std::nullopt;
    layout.gap = static_cast<int>(missing - named.begin());
    layout.pieces[gapCell] = layout.gap;
    return layout;
}

// The xdotool name of the arrow that moves the piece at from into the gap.
inline const char* ArrowFor(int from, int gap) {
    if (from == gap + 1)
        return "Left";
    if (from == gap - 1)
        return "Right";
    return from == gap + 3 ? "Up" : "Down";
}

class GameOverAtspi : public AppDirTest {
protected:
    GameOverAtspi() {
        QFile::copy(PLAQUOR_GAME, FilePath("plaquor"));
        QFile::copy(PLAQUOR_DEFAULT_PICTURE, FilePath("puzzle.bmp"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        game_.setProcessEnvironment(env);
        game_.setProcessChannelMode(QProcess::ForwardedChannels);
        atspi_init();
    }
    ~GameOverAtspi() override {
        app_ = frame_ = board_ = Object();
        atspi_exit();
        if (game_.state() != QProcess::NotRunning) {
            game_.kill();
            game_.waitForFinished();
        }
    }

    // The game as the desktop lists it, with nothing cached: every name is asked for afresh.
    Object App() {
        Object desktop(atspi_get_desktop(0));
        for (const Object& app : ChildrenOf(desktop)) {
            if (NameOf(app) == "plaquor") {
                atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
                return app;
            }
        }
        return {};
    }
    // The app's window of the role and name, while it is open. Windows come and go while
    // they are listed, so one gone meanwhile is no failure.
    Object Window(AtspiRole role, const std::string& name) {
        GError* error = nullptr;
        const int count = atspi_accessible_get_child_count(app_.get(), &error);
        for (int i = 0; i < count && !error; ++i) {
            Object window(atspi_accessible_get_child_at_index(app_.get(), i, &error));
            if (error || atspi_accessible_get_role(window.get(), &error) != role || error)
                continue;
            if (Take(atspi_accessible_get_name(window.get(), &error)) == name && !error)
                return window;
        }
        g_clear_error(&error);
        return {};
    }
    std::array<std::string, 9> CellNames() {
        std::array<std::string, 9> names;
        AtspiTable* table = atspi_accessible_get_table_iface(board_.get());
        for (int cell = 0; cell < 9; ++cell) {
            GError* error = nullptr;
            names[cell] =
                NameOf(Object(atspi_table_get_accessible_at(table, cell / 3, cell % 3, &error)));
            Check(error);
        }
        g_object_unref(table);
        return names;
    }
    Object Cell(int cell) {
        GError* error = nullptr;
        Object found(atspi_accessible_get_child_at_index(board_.get(), cell, &error));
        Check(error);
        return found;
    }
    // With no window manager to do it, the window is given the keyboard focus by hand.
    void Focus() {
        ASSERT_EQ(QProcess::execute("xdotool", {"search", "--sync", "--onlyvisible", "--name",
                                                "^Plaquor$", "windowfocus", "--sync"}),
                  0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return IsActive(frame_); }, kWait));
    }
    // The board as dealt, as its cells name it, and the solver's presses that win it. Every
    // deal can be won and none is dealt at home, so there is always a first slide.
    void ReadDealtBoard(std::optional<ReadingLayout>& layout, std::vector<int>& presses) {
        layout = LayoutOf(CellNames());
        ASSERT_TRUE(layout) << "the cells do not name a board";
        const std::optional<std::vector<int>> solved = SolvingPresses(BoardOf(*layout));
        ASSERT_TRUE(solved) << "the game dealt a board that no slides win";
        ASSERT_FALSE(solved->empty()) << "the game dealt the board at home";
        presses = *solved;
    }
    // The cell of the piece that a press of the solver's slides, and the gap's, in reading order.
    static std::pair<int, int> SlideOf(int press, const ReadingLayout& layout) {
        // The solver names cells as 3 * column + row; the reader's cells run row by row.
        const int from = 3 * (press % 3) + press / 3;
        const int gap =
            static_cast<int>(std::find(layout.pieces.begin(), layout.pieces.end(), layout.gap) -
                             layout.pieces.begin());
        return {from, gap};
    }

    // Starts the game and waits until its window and board are listed.
    void Launch() {
        game_.start(FilePath("plaquor"), {});
        ASSERT_TRUE(game_.waitForStarted(kWait));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(app_ = App()); }, kWait));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return bool(frame_ = Window(ATSPI_ROLE_FRAME, "Plaquor")); }, kWait));
        board_ = Find(frame_, ATSPI_ROLE_TABLE, "Board");
        ASSERT_TRUE(board_);
    }

    QProcess game_;
    Object app_, frame_, board_;
};

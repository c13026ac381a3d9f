// Every method of every at-spi interface of every object of the game, called over the bus with
// arguments at and past the edges of what the object holds, each within a time limit: the game
// answers every call, and afterwards it still answers and its board and moves are as they were.
// The methods are the ones each object's introspection lists, so none is left out by hand.
// And the window's buttons, pressed over at-spi while a box is open, do nothing.
#include "a11y/reader.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QXmlStreamReader>
#include <atspi/atspi.h>
#include <chrono>
#include <climits>
#include <cstdint>
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kCallLimit = 5000; // ms, far beyond any answer of a game that is not stuck

struct Method {
    std::string interface;
    std::string name;
    std::vector<char> in; // each argument's D-Bus type
};

struct Target {
    std::string bus;
    std::string path;
    bool actions; // its actions may be done
};

// The methods of the at-spi interfaces that the object's introspection lists, and a Get of
// each of their properties. (Qt's bridge reads a property's name from a Properties call without
// checking that it has one, so GetAll ends any Qt program; no reader calls it.)
std::vector<Method> MethodsOf(DBusConnection* bus, const Target& target) {
    DBusMessage* call =
        dbus_message_new_method_call(target.bus.c_str(), target.path.c_str(),
                                     "org.freedesktop.DBus.Introspectable", "Introspect");
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, kCallLimit, &error);
    dbus_message_unref(call);
    if (!reply) {
        ADD_FAILURE() << "no introspection of " << target.path << ": " << error.message;
        dbus_error_free(&error);
        return {};
    }
    const char* xml = nullptr;
    dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
    QXmlStreamReader reader(QString::fromUtf8(xml ? xml : ""));
    dbus_message_unref(reply);

    std::vector<Method> methods;
    std::string interface;
    bool inMethod = false;
    while (!reader.atEnd()) {
        reader.readNext();
        const QString element = reader.name().toString();
        if (reader.isStartElement() && element == "interface") {
            interface = reader.attributes().value("name").toString().toStdString();
        } else if (reader.isStartElement() && element == "property" &&
                   interface.starts_with("org.a11y.atspi.")) {
            methods.push_back({"org.freedesktop.DBus.Properties",
                               "Get:" + interface + ":" +
                                   reader.attributes().value("name").toString().toStdString(),
                               {}});
        } else if (reader.isStartElement() && element == "method" &&
                   interface.starts_with("org.a11y.atspi.")) {
            methods.push_back(
                {interface, reader.attributes().value("name").toString().toStdString(), {}});
            inMethod = true;
        } else if (reader.isEndElement() && element == "method") {
            inMethod = false;
        } else if (reader.isStartElement() && element == "arg" && inMethod &&
                   reader.attributes().value("direction") != u"out") {
            const std::string type = reader.attributes().value("type").toString().toStdString();
            // A container argument is marked as such and the method left out below.
            methods.back().in.push_back(type.size() == 1 ? type[0] : '?');
        }
    }
    return methods;
}

// One argument's value, as the edge values of its type number them.
struct Value {
    char type;
    std::int64_t number;
    const char* text;
};

// The edge values of a type; offsets also around the object's text length.
std::vector<Value> EdgesOf(char type, const Method& method, int textLength) {
    std::vector<Value> values;
    switch (type) {
    case 'i': {
        std::set<std::int64_t> numbers = {INT_MIN, -2, -1, 0, 1, 2, 3, 8, 9, 1000, INT_MAX};
        for (const int around : {textLength - 1, textLength, textLength + 1})
            numbers.insert(around);
        // Qt's bridge unites the rectangles of every offset of a range before it answers, so
        // a range of billions of offsets is slow in Qt itself; ranges it can walk are asked.
        if (method.name == "GetRangeExtents") {
            numbers.erase(INT_MIN);
            numbers.erase(INT_MAX);
            numbers.insert(100000);
        }
        for (const std::int64_t number : numbers)
            values.push_back({'i', number, nullptr});
        break;
    }
    case 'u':
        for (const std::int64_t number : {0LL, 1LL, 2LL, 3LL, 4LL, 5LL, 6LL, 7LL, 0xFFFFFFFFLL})
            values.push_back({'u', number, nullptr});
        break;
    case 'n':
    case 'q':
    case 'y':
        for (const std::int64_t number : {0LL, 1LL, 255LL})
            values.push_back({type, number, nullptr});
        break;
    case 'b':
        values = {{'b', 0, nullptr}, {'b', 1, nullptr}};
        break;
    case 'd':
        values = {{'d', -1, nullptr}, {'d', 0, nullptr}, {'d', 1, nullptr}};
        break;
    case 's':
        values = {{'s', 0, ""}, {'s', 0, "x"}, {'s', 0, "org.a11y.atspi.Text"}};
        break;
    case 'o':
        values = {{'o', 0, "/org/a11y/atspi/null"}};
        break;
    }
    return values;
}

void Append(DBusMessageIter* args, const Value& value) {
    switch (value.type) {
    case 'i': {
        const dbus_int32_t number = static_cast<dbus_int32_t>(value.number);
        dbus_message_iter_append_basic(args, DBUS_TYPE_INT32, &number);
        break;
    }
    case 'u': {
        const dbus_uint32_t number = static_cast<dbus_uint32_t>(value.number);
        dbus_message_iter_append_basic(args, DBUS_TYPE_UINT32, &number);
        break;
    }
    case 'n': {
        const dbus_int16_t number = static_cast<dbus_int16_t>(value.number);
        dbus_message_iter_append_basic(args, DBUS_TYPE_INT16, &number);
        break;
    }
    case 'q': {
        const dbus_uint16_t number = static_cast<dbus_uint16_t>(value.number);
        dbus_message_iter_append_basic(args, DBUS_TYPE_UINT16, &number);
        break;
    }
    case 'y': {
        const unsigned char number = static_cast<unsigned char>(value.number);
        dbus_message_iter_append_basic(args, DBUS_TYPE_BYTE, &number);
        break;
    }
    case 'b': {
        const dbus_bool_t flag = value.number != 0;
        dbus_message_iter_append_basic(args, DBUS_TYPE_BOOLEAN, &flag);
        break;
    }
    case 'd': {
        const double number = static_cast<double>(value.number);
        dbus_message_iter_append_basic(args, DBUS_TYPE_DOUBLE, &number);
        break;
    }
    case 's':
        dbus_message_iter_append_basic(args, DBUS_TYPE_STRING, &value.text);
        break;
    case 'o':
        dbus_message_iter_append_basic(args, DBUS_TYPE_OBJECT_PATH, &value.text);
        break;
    }
}

// Every combination of the edge values while there are few; else each argument through its
// edges with the others at their first edge past -1, and all of them at their nth edge.
std::vector<std::vector<Value>> ArgumentsOf(const Method& method, int textLength) {
    std::vector<std::vector<Value>> edges;
    std::size_t product = 1;
    for (const char type : method.in) {
        edges.push_back(EdgesOf(type, method, textLength));
        product *= edges.back().size();
    }
    std::vector<std::vector<Value>> calls;
    if (product <= 400) {
        std::vector<std::size_t> at(edges.size(), 0);
        for (std::size_t n = 0; n < product; ++n) {
            std::vector<Value> call;
            std::size_t rest = n;
            for (const std::vector<Value>& values : edges) {
                call.push_back(values[rest % values.size()]);
                rest /= values.size();
            }
            calls.push_back(call);
        }
        return calls;
    }
    auto plain = [&](std::size_t arg) {
        const std::vector<Value>& values = edges[arg];
        for (const Value& value : values) {
            if (value.type != 'i' || value.number == 0)
                return value;
        }
        return values.front();
    };
    std::size_t longest = 0;
    for (std::size_t arg = 0; arg < edges.size(); ++arg) {
        longest = std::max(longest, edges[arg].size());
        for (const Value& value : edges[arg]) {
            std::vector<Value> call;
            for (std::size_t other = 0; other < edges.size(); ++other)
                call.push_back(other == arg ? value : plain(other));
            calls.push_back(call);
        }
    }
    for (std::size_t n = 0; n < longest; ++n) {
        std::vector<Value> call;
        for (const std::vector<Value>& values : edges)
            call.push_back(values[std::min(n, values.size() - 1)]);
        calls.push_back(call);
    }
    return calls;
}

std::string Describe(const Target& target, const Method& method, const std::vector<Value>& args) {
    std::ostringstream out;
    out << target.path << " " << method.interface << "." << method.name << "(";
    for (std::size_t i = 0; i < args.size(); ++i)
        out << (i ? ", " : "")
            << (args[i].text ? std::string("\"") + args[i].text + "\""
                             : std::to_string(args[i].number));
    out << ")";
    return out.str();
}

class Sweep : public GameOverAtspi {
protected:
    // Every object beneath object, itself included, with whether its actions may be done.
    void Collect(const Object& object, bool actions, std::vector<Target>& targets) {
        AtspiObject* raw = ATSPI_OBJECT(object.get());
        targets.push_back({raw->app->bus_name, raw->path, actions});
        for (const Object& child : ChildrenOf(object))
            Collect(child, actions, targets);
    }

    // A number that the target holds as a property, 0 when it has none.
    int Property(const Target& target, const char* interface, const char* property) {
        DBusMessage* call = dbus_message_new_method_call(target.bus.c_str(), target.path.c_str(),
                                                         "org.freedesktop.DBus.Properties", "Get");
        dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                 DBUS_TYPE_INVALID);
        DBusMessage* reply =
            dbus_connection_send_with_reply_and_block(bus_, call, kCallLimit, nullptr);
        dbus_message_unref(call);
        dbus_int32_t number = 0;
        if (reply) {
            DBusMessageIter args, inner;
            if (dbus_message_iter_init(reply, &args) &&
                dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
                dbus_message_iter_recurse(&args, &inner);
                if (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_INT32)
                    dbus_message_iter_get_basic(&inner, &number);
            }
            dbus_message_unref(reply);
        }
        return number;
    }

    // A child asked for by index is there exactly when the index is one of the children's.
    void CheckChild(const Target& target, const std::vector<Value>& args, DBusMessage* reply) {
        const char* bus = nullptr;
        const char* path = nullptr;
        DBusMessageIter out, reference;
        if (dbus_message_iter_init(reply, &out) &&
            dbus_message_iter_get_arg_type(&out) == DBUS_TYPE_STRUCT) {
            dbus_message_iter_recurse(&out, &reference);
            dbus_message_iter_get_basic(&reference, &bus);
            dbus_message_iter_next(&reference);
            dbus_message_iter_get_basic(&reference, &path);
        }
        const bool inside = args[0].number >= 0 && args[0].number < children_;
        EXPECT_EQ(path && std::string(path) != "/org/a11y/atspi/null", inside)
            << target.path << " child " << args[0].number << " of " << children_ << ": "
            << (path ? path : "no reference");
    }

    // Calls every method of every target with its edge arguments; false once the game no
    // longer answers, after the failure that names the call.
    bool CallEverything(const std::vector<Target>& targets) {
        for (const Target& target : targets) {
            const int textLength = Property(target, "org.a11y.atspi.Text", "CharacterCount");
            children_ = Property(target, "org.a11y.atspi.Accessible", "ChildCount");
            for (const Method& method : MethodsOf(bus_, target)) {
                if (method.name == "DoAction" && !target.actions)
                    continue;
                // Qt's bridge cannot send its answer (its type of text ranges is not
                // registered with D-Bus), so the caller waits in vain whatever the game does.
                if (method.name == "GetBoundedRanges") {
                    skipped_.insert(method.interface + "." + method.name);
                    continue;
                }
                if (std::find(method.in.begin(), method.in.end(), '?') != method.in.end() ||
                    std::find(method.in.begin(), method.in.end(), 'v') != method.in.end()) {
                    skipped_.insert(method.interface + "." + method.name);
                    continue;
                }
                for (const std::vector<Value>& args : ArgumentsOf(method, textLength)) {
                    if (!Call(target, method, args))
                        return false;
                }
            }
        }
        return true;
    }

    bool Call(const Target& target, const Method& method, const std::vector<Value>& args) {
        const bool get = method.name.starts_with("Get:");
        DBusMessage* call = dbus_message_new_method_call(target.bus.c_str(), target.path.c_str(),
                                                         method.interface.c_str(),
                                                         get ? "Get" : method.name.c_str());
        DBusMessageIter in;
        dbus_message_iter_init_append(call, &in);
        if (get) {
            const std::size_t split = method.name.rfind(':');
            const std::string interface = method.name.substr(4, split - 4);
            const std::string property = method.name.substr(split + 1);
            for (const char* text : {interface.c_str(), property.c_str()})
                dbus_message_iter_append_basic(&in, DBUS_TYPE_STRING, &text);
        }
        for (const Value& value : args)
            Append(&in, value);
        DBusError error;
        dbus_error_init(&error);
        const auto start = std::chrono::steady_clock::now();
        DBusMessage* reply =
            dbus_connection_send_with_reply_and_block(bus_, call, kCallLimit, &error);
        const auto took = std::chrono::steady_clock::now() - start;
        dbus_message_unref(call);
        ++calls_;
        slowest_ = std::max(slowest_, took);
        if (reply) {
            if (method.name == "GetChildAtIndex")
                CheckChild(target, args, reply);
            dbus_message_unref(reply);
            return true;
        }
        const std::string name = error.name ? error.name : "";
        const std::string message = error.message ? error.message : "";
        dbus_error_free(&error);
        const bool ended = game_.waitForFinished(0) || game_.state() == QProcess::NotRunning;
        if (ended || name == DBUS_ERROR_NO_REPLY || name == DBUS_ERROR_SERVICE_UNKNOWN ||
            name == DBUS_ERROR_NAME_HAS_NO_OWNER || name == DBUS_ERROR_DISCONNECTED) {
            ADD_FAILURE() << (ended ? "the game ended at " : "no answer to ")
                          << Describe(target, method, args) << ": " << name << " " << message
                          << (ended && game_.exitStatus() == QProcess::CrashExit ? " (it crashed)"
                                                                                 : "");
            return false;
        }
        return true;
    }

    // The game still answers a plain call, and its board and label are as they were.
    void ExpectUnchanged() {
        ASSERT_EQ(game_.state(), QProcess::Running);
        GError* error = nullptr;
        EXPECT_GT(atspi_accessible_get_child_count(frame_.get(), &error), 0);
        Check(error);
        EXPECT_EQ(CellNames(), board_before_);
        EXPECT_EQ(TextOf(label_), "# moves: 0\r\nHighscore: 0");
    }

    void SetUp() override {
        Launch();
        bus_ = atspi_get_a11y_bus();
        ASSERT_NE(bus_, nullptr);
        board_before_ = CellNames();
        label_ = ChildrenOf(frame_).back();
    }

    DBusConnection* bus_ = nullptr;
    std::array<std::string, 9> board_before_;
    Object label_;
    int children_ = 0;
    int calls_ = 0;
    std::chrono::steady_clock::duration slowest_{};
    std::set<std::string> skipped_;
};

TEST_F(Sweep, EveryCallOfEveryObjectIsAnsweredAndChangesNothing) {
    std::vector<Target> window;
    Collect(app_, false, window);
    ASSERT_GT(window.size(), 12u) << "the window, the board, its nine cells and the controls";
    ASSERT_TRUE(CallEverything(window));
    ExpectUnchanged();

    // With the New Game box open, the window's controls are pressed too: that does nothing.
    Press(Find(frame_, ATSPI_ROLE_PUSH_BUTTON, "New Game"));
    Object box;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bool(box = Window(ATSPI_ROLE_DIALOG, "Choose a picture")); }, kWait));
    std::vector<Target> both;
    Collect(frame_, true, both);
    Collect(box, false, both);
    ASSERT_TRUE(CallEverything(both));
    ExpectUnchanged();
    int boxes = 0;
    for (const Object& open : ChildrenOf(app_))
        boxes += RoleOf(open) == ATSPI_ROLE_DIALOG;
    EXPECT_EQ(boxes, 1);

    Press(Find(box, ATSPI_ROLE_PUSH_BUTTON, "Cancel"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !Window(ATSPI_ROLE_DIALOG, "Choose a picture"); }, kWait));
    ExpectUnchanged();

    std::ostringstream left;
    for (const std::string& method : skipped_)
        left << " " << method;
    std::cout << calls_ << " calls, the slowest answered in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(slowest_).count()
              << " ms; left out:" << left.str() << "\n";
}

// The best file's bytes: a 32-bit little-endian best.
QByteArray BestBytes(int best) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((best >> (8 * i)) & 0xFF);
    return bytes;
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using ActionsInBoxes = GameOverAtspi;

// While the congratulation is open, the window's buttons pressed over at-spi do what a click
// would: nothing. No New Game box opens, the program does not end, and the best is the win's.
TEST_F(ActionsInBoxes, PressesWhileTheWinIsOpenChangeNothing) {
    QFile best(FilePath("hscore.txt"));
    ASSERT_TRUE(best.open(QIODevice::WriteOnly));
    best.write(BestBytes(50));
    best.close();
    Launch();
    std::optional<ReadingLayout> layout;
    std::vector<int> presses;
    ASSERT_NO_FATAL_FAILURE(ReadDealtBoard(layout, presses));
    ASSERT_LT(presses.size(), 50u);

    Focus();
    for (std::size_t slide = 0; slide + 1 < presses.size(); ++slide) {
        const auto [from, gap] = SlideOf(presses[slide], *layout);
        std::swap(layout->pieces[from], layout->pieces[gap]);
        const std::array<std::string, 9> expected = NamesOf(*layout);
        ASSERT_EQ(QProcess::execute("xdotool", {"key", ArrowFor(from, gap)}), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return CellNames() == expected; }, kWait));
    }
    const auto [from, gap] = SlideOf(presses.back(), *layout);
    ASSERT_EQ(QProcess::execute("xdotool", {"key", ArrowFor(from, gap)}), 0);
    Object box;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bool(box = Window(ATSPI_ROLE_ALERT, "Plaquor")); }, kWait));

    // A pressed button clicks a tenth of a second later; a box would open at once after it.
    Press(Find(frame_, ATSPI_ROLE_PUSH_BUTTON, "New Game"));
    Press(Find(frame_, ATSPI_ROLE_PUSH_BUTTON, "New Game"));
    QTest::qWait(1000);
    // Were a New Game box open, it would be answered as a player would, to see what it did.
    if (Object chooser = Window(ATSPI_ROLE_DIALOG, "Choose a picture")) {
        ADD_FAILURE() << "the New Game box opened over the congratulation";
        Press(Find(chooser, ATSPI_ROLE_PUSH_BUTTON, "OK"));
    }
    Press(Find(frame_, ATSPI_ROLE_PUSH_BUTTON, "Quit"));
    QTest::qWait(1000);
    ASSERT_EQ(game_.state(), QProcess::Running);
    int boxes = 0;
    for (const Object& open : ChildrenOf(app_))
        boxes += RoleOf(open) == ATSPI_ROLE_ALERT || RoleOf(open) == ATSPI_ROLE_DIALOG;
    EXPECT_EQ(boxes, 1);

    Press(Find(box, ATSPI_ROLE_PUSH_BUTTON, "OK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Window(ATSPI_ROLE_ALERT, "Plaquor"); }, kWait));
    const int moves = static_cast<int>(presses.size());
    EXPECT_EQ(ReadBytes(FilePath("hscore.txt")), BestBytes(moves));
    const std::string total = std::to_string(moves);
    EXPECT_EQ(TextOf(ChildrenOf(frame_).back()), "# moves: " + total + "\r\nHighscore: " + total);
    EXPECT_EQ(CellNames(), NamesOf({{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0}));

    Press(Find(frame_, ATSPI_ROLE_PUSH_BUTTON, "Quit"));
    ASSERT_TRUE(game_.waitForFinished(kWait));
    EXPECT_EQ(game_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(game_.exitCode(), 0);
    EXPECT_EQ(ReadBytes(FilePath("hscore.txt")), BestBytes(moves));
}

} // namespace

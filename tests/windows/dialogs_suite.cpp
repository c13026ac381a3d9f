// The dialogs as Windows shows them, over a window that stands in for the form, answered by
// messages posted at a person's pace.
#include "platform/dialogs.h"
#include "platform/lifetime.h"
#include "platform/win32/dialogtext.h"
#include "platform/win32/window.h"

#include <commdlg.h>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

#undef GetOpenFileName

namespace {

// The window of the test that is running, set by SetUp and cleared by TearDown. The dialog code
// gets it through DialogOwner, so it must exist before a test opens a dialog.
HWND owner = nullptr;
// Set when a handler run by Dispatch throws ProgramEnded, and read back through HasEnded. SetUp
// clears it, or the end of one test would carry over into the next.
bool ended = false;

} // namespace

// The stand-ins for the form's window and the program's lifetime.
HWND platform::win32::DialogOwner() {
    return owner;
}
void platform::Dispatch(const std::function<void()>& handler) {
    try {
        // Only ProgramEnded is caught and kept as the flag; another exception passes through to
        // the caller.
        handler();
    } catch (const ProgramEnded&) {
        ended = true;
    }
}
bool platform::HasEnded() {
    return ended;
}

namespace {

using namespace std::string_literals;
using platform::BrowseResult;

// ---- the texts

TEST(FilterPairs, NameThenItsPatternsEachEndedByANull) {
    // The expected texts hold nulls inside them, so they are written with the s suffix, which
    // keeps the full length. Made from a plain pointer they would stop at the first null. The
    // cases also show that the last parentheses count, that two spaces make one semicolon, and
    // that a filter without parentheses is its own pattern list.
    const struct {
        std::vector<std::string> filters;
        std::wstring pairs;
    } cases[] = {
        {{"BMP pictures (*.bmp *.BMP)"}, L"BMP pictures (*.bmp *.BMP)\0*.bmp;*.BMP\0\0"s},
        {{"All files (*)", "Pictures (*.png  *.jpg)"},
         L"All files (*)\0*\0Pictures (*.png  *.jpg)\0*.png;*.jpg\0\0"s},
        {{"*.txt *.log"}, L"*.txt *.log\0*.txt;*.log\0\0"s},
        {{"Bilder (Möwe) (*.bmp)"}, L"Bilder (Möwe) (*.bmp)\0*.bmp\0\0"s},
        {{}, L"\0"s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::win32::FilterPairs(c.filters), c.pairs) << c.filters.size();
}

// Ten pixels a character.
int TenEach(std::wstring_view text) {
    // This counts UTF-16 units, so a character of two units measures 20.
    return static_cast<int>(text.size()) * 10;
}

TEST(ShortenedLines, OnlyOverWideLinesLoseTheirMiddle) {
    // In a room of 65, six characters fit (60) and seven do not (70). One of the six is the
    // ellipsis, and the odd one of the other five goes to the head: "abc", then "ij". Each line is
    // measured by itself and keeps its line break. In a room of 0 the ellipsis still stays.
    const struct {
        std::wstring text;
        int room;
        std::wstring shortened;
    } cases[] = {
        {L"short", 50, L"short"},
        {L"abcdefghij", 65, L"abc\u2026ij"},
        {L"abcdefghij", 100, L"abcdefghij"},
        {L"C:\\a\\very\\long\\name.bmp", 120, L"C:\\a\\v\u2026e.bmp"},
        {L"No such file:\r\nC:\\Bilder\\abcdefghij.bmp\r\n\r\nok", 100,
         L"No su\u2026ile:\r\nC:\\Bi\u2026.bmp\r\n\r\nok"},
        // A character of two units is never cut in two.
        {L"ab\U0001F426cdefgh", 60, L"ab\u2026fgh"},
        {L"x", 0, L"\u2026"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::win32::ShortenedLines(c.text, c.room, TenEach), c.shortened) << c.room;
}

// ---- the dialogs, driven

// A person's pace between one step and the next.
constexpr UINT kStepMs = 250;

// Each step is tried on the topmost dialog with the given title; a step that returns false is
// tried again at the next tick.
struct Step {
    // Compared with the whole window title, so a step waits until the dialog it is meant for is
    // there.
    std::wstring title;
    std::function<bool(HWND)> act;
};
// A test fills this before it opens a dialog, because the call that opens one does not return
// until the dialog closes. Tick takes at most one step from the front each time.
std::deque<Step> steps;

// Ticks with no step left while a dialog is still open.
int idle = 0;
// After this many, the dialog is one that should have closed: it is cancelled, and the test
// fails rather than waits.
constexpr int kIdleTicks = 20;

// Called when a message loop on this thread dispatches the timer's message. While a dialog blocks
// the test, that is the dialog's loop, which is how the steps run inside the call being tested.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (steps.empty()) {
        // "#32770" is the class Windows gives to dialog boxes; the null title lets any of them
        // match.
        HWND open = FindWindowW(L"#32770", nullptr);
        // Only ticks that find a dialog open are counted. The 21st is the first past the limit of
        // 20, so a dialog gets a little over five seconds at 250 ms a tick.
        if (open && ++idle > kIdleTicks) {
            ADD_FAILURE() << "a dialog stayed open";
            // Cancelling lets the blocked call return, so the test can go on to its checks.
            PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
            idle = 0;
        }
        return;
    }
    HWND box = FindWindowW(L"#32770", steps.front().title.c_str());
    // A dialog that is not yet visible is left for a later tick. The step is removed only after it
    // has returned true, so it is still at the front while it runs.
    if (box && IsWindowVisible(box) && steps.front().act(box))
        steps.pop_front();
}

std::wstring TextOf(HWND window) {
    // One more than the length, for the null that GetWindowTextW writes.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    // The text is cut to the count really copied, which drops the null; the length asked for
    // before may be larger than the text.
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
    return text;
}

HWND Field(HWND box) {
    // The first edit control among the box's children.
    return FindWindowExW(box, nullptr, L"Edit", nullptr);
}
HWND MessageLine(HWND box) {
    // The inner search finds the first static control and the outer one starts behind it, so this
    // is the second. It depends on the order of the box's children.
    return FindWindowExW(box, FindWindowExW(box, nullptr, L"Static", nullptr), L"Static", nullptr);
}

Step Type(const std::wstring& title, const std::wstring& text) {
    return {title, [text](HWND box) {
                // Sent, not posted, so the control has taken the text before the step returns and
                // the pointer need not live longer. It replaces the whole field.
                SendMessageW(Field(box), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
                return true;
            }};
}
Step Click(const std::wstring& title, int id) {
    return {title, [id](HWND box) {
                // Posted, so the step ends and is removed before the button acts. If it were sent,
                // a button that opens another dialog would hold this step at the front while that
                // dialog's own ticks run.
                PostMessageW(GetDlgItem(box, id), BM_CLICK, 0, 0);
                return true;
            }};
}
// A key as a person presses it on the control that has the focus.
Step Press(const std::wstring& title, WPARAM key) {
    return {title, [key](HWND) {
                // Posted keys go through the dialog's message loop, where Enter and Escape get
                // their dialog meaning; keys sent straight to the control would miss it. GetFocus
                // answers for the calling thread, which is the dialog's own here.
                PostMessageW(GetFocus(), WM_KEYDOWN, key, 1);
                PostMessageW(GetFocus(), WM_KEYUP, key, 0xC0000001);
                return true;
            }};
}
Step Look(const std::wstring& title, std::function<void(HWND)> look) {
    // Looking is a step of its own, so it comes at a later tick than the step before it, when
    // posted clicks and keys have had time to work. The callbacks write to locals of the test,
    // which live on while the dialog call blocks.
    return {title, [look](HWND box) {
                look(box);
                return true;
            }};
}

class Dialogs : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW form{};
        // The default procedure is enough, as the form only has to own dialogs and be disabled and
        // enabled.
        form.lpfnWndProc = DefWindowProcW;
        form.hInstance = GetModuleHandleW(nullptr);
        form.lpszClassName = L"StandInForm";
        // From the second test on the class is registered already, and the first registration goes
        // on serving.
        RegisterClassW(&form);
        // The title is the same as that of a dialog without its own. Tick tells the two apart by
        // the dialog class.
        owner = CreateWindowExW(0, L"StandInForm", L"Plaquor", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                100, 100, 443, 288, nullptr, nullptr, form.hInstance, nullptr);
        ASSERT_TRUE(owner);
        // With no window given, Windows picks the timer's id and returns it; KillTimer needs that
        // one.
        timer_ = SetTimer(nullptr, 0, kStepMs, Tick);
        // Clearing the state after the timer has started is early enough, since Tick cannot run
        // until this thread dispatches messages.
        ended = false;
        idle = 0;
        steps.clear();
    }
    void TearDown() override {
        KillTimer(nullptr, timer_);
        // Steps left over mean that a dialog closed sooner than the test expected.
        EXPECT_TRUE(steps.empty()) << steps.size() << " steps were not taken";
        // Checked before the window is destroyed, while it can still be asked.
        EXPECT_TRUE(IsWindowEnabled(owner)) << "the form is given back when the dialog closes";
        DestroyWindow(owner);
        owner = nullptr;
    }

    UINT_PTR timer_ = 0;
};

// The steps find the box by this text, so it must stay equal to the title the tests pass to
// InputBox.
const std::wstring kTitle = L"Choose a picture";

TEST_F(Dialogs, InputBoxAnswersTheFieldOnOkAsUtf8) {
    bool modal = false;
    HWND ownedBy = nullptr;
    steps = {Look(kTitle,
                  [&](HWND box) {
                      modal = !IsWindowEnabled(owner);
                      ownedBy = GetWindow(box, GW_OWNER);
                  }),
             Type(kTitle, L"C:\\Bilder\\M\u00f6we \U0001F426.bmp"), Click(kTitle, IDOK)};
    // The call returns after the click on OK, so the values taken by Look are there for the checks
    // below. The bird is two UTF-16 units in the field and four bytes in the answer; the ö is one
    // unit and two bytes.
    EXPECT_EQ(platform::InputBox("Type in the path:", "Choose a picture", "puzzle.bmp"),
              "C:\\Bilder\\M\xc3\xb6we \xf0\x9f\x90\xa6.bmp");
    EXPECT_TRUE(modal) << "the form takes no input while the box is open";
    EXPECT_EQ(ownedBy, owner);
}

TEST_F(Dialogs, EnterTakesTheDefaultTextAndEscapeCancels) {
    std::wstring shown;
    steps = {Look(kTitle, [&](HWND box) { shown = TextOf(Field(box)); }), Press(kTitle, VK_RETURN)};
    EXPECT_EQ(platform::InputBox("Prompt", "Choose a picture", "C:\\Pl\xc3\xa4tze\\puzzle.bmp"),
              "C:\\Pl\xc3\xa4tze\\puzzle.bmp");
    EXPECT_EQ(shown, L"C:\\Pl\u00e4tze\\puzzle.bmp");

    // The typed text must be dropped: a cancelled box answers with an empty string, not with the
    // field or the default.
    steps = {Type(kTitle, L"other.bmp"), Press(kTitle, VK_ESCAPE)};
    EXPECT_EQ(platform::InputBox("Prompt", "Choose a picture", "puzzle.bmp"), "");
    // The list is filled anew for each dialog, as the one before has used up its steps.
    steps = {Click(kTitle, IDCANCEL)};
    EXPECT_EQ(platform::InputBox("Prompt", "Choose a picture", "puzzle.bmp"), "");
}

TEST_F(Dialogs, SpaceOnAFocusedBrowseBrowsesAndEnterAnswersAsOkDoes) {
    int browses = 0;
    std::wstring focused;
    // WM_NEXTDLGCTL with TRUE takes the handle of the control to focus. It lets the dialog keep
    // its default button in step with the focus, which a bare SetFocus does not do. 100 is the id
    // of the Browse button.
    const Step focusBrowse{kTitle, [](HWND box) {
                               PostMessageW(box, WM_NEXTDLGCTL,
                                            reinterpret_cast<WPARAM>(GetDlgItem(box, 100)), TRUE);
                               return true;
                           }};
    // Browse is focused a second time before Enter, so that Enter is tried on the button and not
    // in the field.
    steps = {Type(kTitle, L"typed.bmp"),
             focusBrowse,
             Look(kTitle, [&](HWND) { focused = TextOf(GetFocus()); }),
             Press(kTitle, VK_SPACE),
             focusBrowse,
             Press(kTitle, VK_RETURN)};
    // The browse chooses nothing, so the field still holds "typed.bmp" when Enter answers.
    EXPECT_EQ(platform::InputBox("Prompt", "Choose a picture", "puzzle.bmp",
                                 [&](const std::string&) {
                                     ++browses;
                                     return std::optional<BrowseResult>();
                                 }),
              "typed.bmp");
    EXPECT_EQ(focused, L"Browse\u2026");
    // A count of 2 would mean that Enter had pressed the focused Browse button.
    EXPECT_EQ(browses, 1) << "Space presses the focused button; Enter answers";
}

TEST_F(Dialogs, InputBoxWithoutATitleIsThePrograms) {
    steps = {Click(L"Plaquor", IDOK)};
    EXPECT_EQ(platform::InputBox("Prompt", "", "x"), "x");
}

TEST_F(Dialogs, ARefusalIsSaidOnTheMessageLineAndTheBoxStaysOpen) {
    std::vector<std::string> asked;
    std::wstring said, fieldAfter;
    LONG shortHeight = 0, longHeight = 0, width = 0, lineWidth = 0;
    const auto height = [](HWND box) {
        RECT rect{};
        GetWindowRect(box, &rect);
        return rect.bottom - rect.top;
    };
    // 300 characters without a space, so wrapping at words cannot break the line.
    const std::string longName(300, 'x');
    // Three answers are tried in one box: two are refused and the third closes it. A look after
    // each refusal takes the sizes to compare.
    steps = {Type(kTitle, L"missing.bmp"),
             Click(kTitle, IDOK),
             Look(kTitle,
                  [&](HWND box) {
                      said = TextOf(MessageLine(box));
                      fieldAfter = TextOf(Field(box));
                      shortHeight = height(box);
                  }),
             Type(kTitle, L"long.bmp"),
             Click(kTitle, IDOK),
             Look(kTitle,
                  [&](HWND box) {
                      longHeight = height(box);
                      RECT client{}, line{};
                      GetClientRect(box, &client);
                      GetWindowRect(MessageLine(box), &line);
                      width = client.right;
                      lineWidth = line.right - line.left;
                  }),
             Type(kTitle, L"good.bmp"),
             Click(kTitle, IDOK)};
    // The last argument judges the typed text: a text it returns is the refusal to show, and an
    // empty one accepts the answer.
    const std::string answer = platform::InputBox("Prompt", "Choose a picture", "puzzle.bmp", {},
                                                  [&](const std::string& typed) {
                                                      asked.push_back(typed);
                                                      if (typed == "missing.bmp")
                                                          return "No such file: "s + typed;
                                                      if (typed == "long.bmp")
                                                          return "C:\\" + longName;
                                                      return std::string();
                                                  });
    EXPECT_EQ(answer, "good.bmp");
    EXPECT_EQ(asked, (std::vector<std::string>{"missing.bmp", "long.bmp", "good.bmp"}));
    EXPECT_EQ(said, L"No such file: missing.bmp");
    // A refused text stays in the field, so it can be corrected.
    EXPECT_EQ(fieldAfter, L"missing.bmp");
    // A long name with no space to wrap at breaks into lines that make the box taller, not wider.
    EXPECT_GT(longHeight, shortHeight);
    // Only widths are compared, so it does not matter that one rectangle is in screen and the
    // other in client coordinates.
    EXPECT_LT(lineWidth, width);
}

TEST_F(Dialogs, BrowseLeavesItsFieldAndMessageOrNothing) {
    std::vector<std::string> given;
    std::wstring field1, message1, field2, message2;
    int browses = 0;
    // The first browse returns a path and a message, the second nothing. The look after each one
    // lets the two states be compared.
    steps = {Type(kTitle, L"C:\\Fotos\\"),
             Click(kTitle, 100),
             Look(kTitle,
                  [&](HWND box) {
                      field1 = TextOf(Field(box));
                      message1 = TextOf(MessageLine(box));
                  }),
             Click(kTitle, 100),
             Look(kTitle,
                  [&](HWND box) {
                      field2 = TextOf(Field(box));
                      message2 = TextOf(MessageLine(box));
                  }),
             Press(kTitle, VK_RETURN)};
    const std::string answer = platform::InputBox(
        "Prompt", "Choose a picture", "puzzle.bmp",
        [&](const std::string& field) -> std::optional<BrowseResult> {
            // The callback is given what the field holds at that moment: first the typed folder,
            // then the path that the first browse put there.
            given.push_back(field);
            if (++browses == 1)
                return BrowseResult{"C:\\Users\\Pl\xc3\xa4yer\\pictures\\photo.bmp",
                                    "Made from photo.jpg"};
            return std::nullopt;
        });
    EXPECT_EQ(given, (std::vector<std::string>{"C:\\Fotos\\",
                                               "C:\\Users\\Pl\xc3\xa4yer\\pictures\\photo.bmp"}));
    EXPECT_EQ(field1, L"C:\\Users\\Pl\u00e4yer\\pictures\\photo.bmp");
    EXPECT_EQ(message1, L"Made from photo.jpg");
    EXPECT_EQ(field2, field1) << "a browse that chose nothing leaves the box as it was";
    EXPECT_EQ(message2, message1);
    // Enter in the field, where the focus went back to, answers with what it now holds.
    EXPECT_EQ(answer, "C:\\Users\\Pl\xc3\xa4yer\\pictures\\photo.bmp");
}

TEST_F(Dialogs, AnEndDuringBrowseClosesTheBox) {
    // No step closes the box, so it has to close by itself. If it stayed open, Tick would cancel
    // it and fail the test.
    steps = {Click(kTitle, 100)};
    bool checked = false;
    EXPECT_EQ(platform::InputBox(
                  "Prompt", "Choose a picture", "puzzle.bmp",
                  [](const std::string&) -> std::optional<BrowseResult> {
                      // Dispatch turns this exception into the flag that HasEnded reports.
                      throw platform::ProgramEnded{0};
                  },
                  [&](const std::string&) {
                      checked = true;
                      return std::string();
                  }),
              "");
    // A box closed by the program's end gives no answer, so there is nothing to check.
    EXPECT_FALSE(checked);
}

TEST_F(Dialogs, AfterTheProgramsQuitTheNextDialogBelongsToTheFormAgain) {
    steps = {{kTitle, [](HWND) {
                  // The quit is posted while the box's own loop is running, so that loop is the
                  // one to meet it.
                  PostQuitMessage(0);
                  return true;
              }}};
    EXPECT_EQ(platform::InputBox("Prompt", "Choose a picture", "puzzle.bmp"), "");
    MSG quit{};
    // Taking the message out also matters for the rest of the test: left in the queue, it would
    // reach the next dialog's loop.
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "the quit goes on to the program's own loop";
    HWND ownedBy = nullptr;
    steps = {Look(L"Plaquor", [&](HWND box) { ownedBy = GetWindow(box, GW_OWNER); }),
             Click(L"Plaquor", IDOK)};
    platform::MsgBox("Next");
    // The owner must be the form again, not the box that the quit closed.
    EXPECT_EQ(ownedBy, owner);
}

TEST_F(Dialogs, TabGoesFieldBrowseOkCancel) {
    std::vector<std::wstring> order;
    steps = {Look(kTitle,
                  [&](HWND box) {
                      // The walk starts at the control that has the focus when the box opens,
                      // which is expected to be the field.
                      HWND at = GetFocus();
                      for (int i = 0; i < 4; ++i) {
                          std::wstring name(32, L'\0');
                          // GetClassNameW returns the number of characters copied, and the buffer
                          // of 32 is cut to it.
                          name.resize(
                              std::size_t(GetClassNameW(at, name.data(), int(name.size()))));
                          order.push_back(name + L" " + TextOf(at));
                          // Asks for the next tab stop without moving the focus, so no key has to
                          // be pressed; FALSE means forwards.
                          at = GetNextDlgTabItem(box, at, FALSE);
                      }
                  }),
             Click(kTitle, IDCANCEL)};
    platform::InputBox("Prompt", "Choose a picture", "p.bmp",
                       [](const std::string&) { return std::optional<BrowseResult>(); });
    EXPECT_EQ(order, (std::vector<std::wstring>{L"Edit p.bmp", L"Button Browse\u2026", L"Button OK",
                                                L"Button Cancel"}));
}

TEST_F(Dialogs, MsgBoxShowsItsTextOverTheFormAndShortensAnOverWideLine) {
    std::wstring text;
    bool modal = false;
    // 1007 characters: 3 before the run of p, 1000 in it and 4 after.
    const std::string longPath = "C:\\" + std::string(1000, 'p') + ".bmp";
    steps = {Look(L"Plaquor",
                  [&](HWND box) {
                      // The text of a message box is the control with the id 0xFFFF.
                      text = TextOf(GetDlgItem(box, 0xFFFF));
                      modal = !IsWindowEnabled(owner);
                  }),
             Click(L"Plaquor", IDOK)};
    EXPECT_EQ(platform::MsgBox("Not a picture:\n" + longPath), IDOK);
    EXPECT_TRUE(modal);
    // The first line has 14 characters, its break makes 15 and the drive 18. This has to hold
    // before the checks below, because the last one subtracts 6 from the text's size.
    ASSERT_EQ(text.substr(0, 18), L"Not a picture:\nC:\\");
    EXPECT_LT(text.size(), longPath.size()) << "the line fits the screen";
    // The cut falls inside the run of p, so both ends of the path stay readable.
    EXPECT_NE(text.find(L"pp\u2026pp"), std::wstring::npos);
    EXPECT_EQ(text.substr(text.size() - 6), L"pp.bmp");

    steps = {Look(L"FATAL ERROR", [&](HWND box) { text = TextOf(GetDlgItem(box, 0xFFFF)); }),
             Press(L"FATAL ERROR", VK_RETURN)};
    platform::MsgBox("Short", platform::kMbIconError, "FATAL ERROR");
    EXPECT_EQ(text, L"Short");
}

std::string Utf8Of(const std::filesystem::path& path) {
    // The u8string is copied byte by byte into the plain string the dialogs take. On Windows
    // path.string() would use the system's code page instead of UTF-8.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

TEST_F(Dialogs, BrowseRunsItsFileDialogOverTheBox) {
    HWND box = nullptr, ownedBy = nullptr;
    bool boxTakesInput = true, formTakesInput = true;
    // The box is remembered from the first step, because the later look is handed the file dialog.
    steps = {Look(kTitle, [&](HWND found) { box = found; }), Click(kTitle, 100),
             Look(L"Pick one",
                  [&](HWND files) {
                      ownedBy = GetWindow(files, GW_OWNER);
                      boxTakesInput = IsWindowEnabled(box);
                      formTakesInput = IsWindowEnabled(owner);
                  }),
             Click(L"Pick one", IDCANCEL), Click(kTitle, IDCANCEL)};
    // The file dialog opens inside the browse callback, so two dialog calls are nested, and the
    // ticks go on in the inner one's loop.
    platform::InputBox("Prompt", "Choose a picture", "p.bmp", [](const std::string&) {
        EXPECT_EQ(platform::GetOpenFileName("Pick one", "C:\\", {"All files (*)"}), "");
        return std::optional<BrowseResult>();
    });
    EXPECT_EQ(ownedBy, box);
    // The file dialog disables its owner, the box, while the form stays disabled by the box.
    EXPECT_FALSE(boxTakesInput);
    EXPECT_FALSE(formTakesInput);
}

TEST_F(Dialogs, FileDialogStartsInTheFolderWithTheFilterShownAndGivesTheWholePath) {
    // The folder and the file both have a letter outside ASCII, so the path is converted on its
    // way in and on its way out.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / L"Pl\u00e4quor dialogs test";
    std::filesystem::create_directories(folder);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the dialog opens.
    std::ofstream(folder / L"M\u00f6we.bmp") << "BM";
    std::wstring filter;
    steps = {Look(L"Pick one",
                  [&](HWND box) {
                      // The dialog's own ids: cmb1 the filter list, cmb13 the name's field.
                      filter = TextOf(GetDlgItem(box, 0x470));
                      // Only the name is entered; the folder in the answer has to come from the
                      // dialog.
                      SetDlgItemTextW(box, 0x47C, L"M\u00f6we.bmp");
                  }),
             Click(L"Pick one", IDOK)};
    // The filter index counts from 0, so 1 shows "All files (*)".
    const std::string chosen = platform::GetOpenFileName(
        "Pick one", Utf8Of(folder), {"BMP pictures (*.bmp *.BMP)", "All files (*)"}, 1);
    EXPECT_EQ(filter, L"All files (*)");
    EXPECT_EQ(chosen, Utf8Of(folder / L"M\u00f6we.bmp"));
    // The checks above do not stop the test when they fail, so the folder is removed in that case
    // too.
    std::filesystem::remove_all(folder);
}

} // namespace

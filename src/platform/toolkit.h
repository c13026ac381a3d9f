// The window toolkit the game is written against: a form with controls laid out in twips,
// retained drawing surfaces, modal dialogs, and a program that ends at once when told to.
// Plain C++ on the outside; Qt Widgets stays in the implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The game's Booleans are 16 bits wide with true = -1.
using Flag = std::int16_t;
inline constexpr Flag kTrue = -1;
inline constexpr Flag kFalse = 0;

// Geometry is in twips, tied to pixels at this fixed ratio whatever the screen says.
inline constexpr float kTwipsPerPixel = 15.0f;

// 0xRRGGBB.
using Color = std::uint32_t;
inline constexpr int kColorWindowFrame = 6;
inline constexpr int kColorActiveBorder = 10;
Color SystemColor(int index);
// A colour that names a system colour in place of giving one, 0x80000000 | index, as a form's
// back colour: it is looked up in the desktop's palette whenever the form is drawn.
inline constexpr Color SystemColorReference(int index) {
    return 0x80000000u | static_cast<Color>(index);
}

// Keys a form reacts to whichever of its controls has the focus, and never while a dialog is
// open. kNew and kQuit are the desktop's own keys for those commands, Ctrl+N and Ctrl+Q where
// it binds none.
enum class Key { kLeft, kRight, kUp, kDown, kNew, kQuit, kT, kCtrlR, kCtrlShiftN };
// The key as the desktop writes it in menus and tool tips.
std::string KeyText(Key key);

// Thrown by End and caught only by the toolkit's own event wrappers, so nothing of the game
// runs after the program has been ended.
struct ProgramEnded {
    int status;
};

class Form;
// The Qt widget behind a control; the platform's own, defined beside Qt.
class ControlWidget;

// Position and size in twips, held exactly as set; the widget gets round(twips / 15) pixels.
class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    float Left() const { return left_; }
    float Top() const { return top_; }
    float Width() const { return width_; }
    float Height() const { return height_; }
    void SetLeft(float twips);
    void SetTop(float twips);
    void SetWidth(float twips);
    void SetHeight(float twips);
    void Move(float left, float top, float width, float height);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    int TabIndex() const { return tabIndex_; }
    void SetTabIndex(int index);

    const std::string& ToolTip() const { return toolTip_; }
    void SetToolTip(const std::string& text);

    // What a screen reader says of the control in place of its caption, and beside it; the
    // description is the tool tip while none is set.
    void SetAccessibleName(const std::string& text);
    void SetAccessibleDescription(const std::string& text);

    ControlWidget& widget() const { return *widget_; }

protected:
    Control(Form& parent, std::unique_ptr<ControlWidget> widget);
    virtual void Resized() {}
    // For controls that size themselves: takes the widget's size as the stored size.
    void AdoptWidgetSize();

private:
    void ApplyGeometry();

    Form& form_;
    std::unique_ptr<ControlWidget> widget_;
    float left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    int tabIndex_ = 0;
    std::string toolTip_;
};

class CommandButton : public Control {
public:
    explicit CommandButton(Form& parent);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    void OnClick(std::function<void()> handler);

private:
    std::string caption_;
};

// A label that sizes itself to its text; CR LF starts a new line. Where the text would run
// past the window's edge or onto the control beneath, it is drawn in the largest size of its
// font that fits.
class Label : public Control {
public:
    explicit Label(Form& parent);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

private:
    void Resized() override;

    std::string caption_;
};

// A rectangle drawn above the form's retained image; it takes no input.
class Shape : public Control {
public:
    enum BackStyle { kTransparent = 0, kOpaque = 1 };
    explicit Shape(Form& parent);

    void SetBackStyle(BackStyle style);
    void SetBackColor(Color color);
    Color BackColor() const { return backColor_; }

private:
    Color backColor_ = 0xFFFFFF;
};

class Surface;

// A bordered box with a drawing surface of its inner size.
class PictureBox : public Control {
public:
    explicit PictureBox(Form& parent);
    ~PictureBox() override;

    // Only recorded: the surface keeps its image whether the flag is set or not.
    void SetAutoRedraw(bool on);
    bool AutoRedraw() const { return autoRedraw_; }
    Color BackColor() const;
    // Inner size in twips, inside the border.
    float ScaleWidth() const;
    float ScaleHeight() const;
    std::int32_t hDC() const;
    void Cls();

private:
    void Resized() override;

    std::unique_ptr<Surface> surface_;
    bool autoRedraw_ = false;
};

class FormWidget;

// A grid drawn on a form's own image as a screen reader is told it: a named table over an area
// of the form in twips, whose cells cellName names, asked afresh whenever a reader asks.
struct AccessibleTable {
    std::string name;
    std::string description;
    int rows = 0;
    int columns = 0;
    float left = 0, top = 0, width = 0, height = 0;
    std::function<std::string(int row, int column)> cellName;
    // What a reader hears of the table beside the cell's name.
    std::function<std::string(int row, int column)> cellDescription;
    // The cell, in reading order, that a reader's focus rests on while the table has the focus.
    std::function<int()> focusCell;
};

// A window with a fixed single border, no minimise or maximise button, and a retained image
// of its client area that is painted beneath its controls.
class Form {
public:
    Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    Color BackColor() const;
    void SetBackColor(Color color);
    // Only recorded: the surface keeps its image whether the flag is set or not.
    void SetAutoRedraw(bool on);
    bool AutoRedraw() const { return autoRedraw_; }

    // Outer size in twips, frame included; the client area is 90 x 375 twips smaller.
    float Width() const { return width_; }
    float Height() const { return height_; }
    void SetWidth(float twips);
    void SetHeight(float twips);
    float ScaleWidth() const;
    float ScaleHeight() const;

    std::int32_t hDC() const;
    void Cls();

    // Runs handler on each press of the key; while the key is held, on each of its repeats too
    // when repeats is set.
    void OnKey(Key key, bool repeats, std::function<void()> handler);
    // Runs handler once, as an event of its own, after the window has next been painted: for
    // work that can wait until the window shows what it has to.
    void AfterNextPaint(std::function<void()> handler);

    // Set once, before the form is shown. Readers list the table before the controls, which
    // they list in tab order, leaving out shapes and hidden controls.
    void SetAccessibleTable(AccessibleTable table);
    // After the image changed: readers are told of every cell whose name changed since.
    void AccessibleTableChanged();

    FormWidget& widget() const { return *widget_; }

    virtual void Form_Load() {}
    virtual void Form_MouseDown(std::int16_t button, std::int16_t shift, float x, float y) {
        (void)button, (void)shift, (void)x, (void)y;
    }
    virtual void Form_Unload(std::int16_t& cancel) { (void)cancel; }
    // A file dropped on the window from a file manager, the first when there were several; the
    // window takes a drop only while no dialog is open.
    virtual void Form_DropFile(const std::string& path) { (void)path; }

private:
    friend class Control;
    friend class FormWidget;
    friend void Start(Form&);
    friend int Run(Form&);
    friend void Unload(Form&);
    void ApplySize();
    // The back colour again after the desktop's palette changed, where it names a system colour.
    void FollowPalette();
    void ApplyTabOrder();
    // The controls by tab index, the lowest first; controls of one index in the order made.
    std::vector<Control*> TabOrder() const;

    // Outlives the widget, whose screen-reader interfaces may ask it until they go.
    AccessibleTable table_;
    std::unique_ptr<FormWidget> widget_;
    std::vector<Control*> controls_;
    std::vector<std::function<void()>> afterPaint_;
    bool unloaded_ = false;
    std::unique_ptr<Surface> surface_;
    std::string caption_;
    Color backColor_ = 0xFFFFFF;
    bool autoRedraw_ = false;
    float width_ = 0, height_ = 0;
};

// What a program's command line holds: at most one argument that is no option, and help and
// version. It is read before the window toolkit starts, so that help and version need no display;
// Qt's own options (-platform, -style, ...) are left in argv for the toolkit.
struct CommandLineUsage {
    std::string program;     // as the usage and the messages name it
    std::string version;     // printed after the program's name by --version
    std::string description; // a line under the usage
    std::string argument;    // the name of the one argument, PICTURE
    std::string argumentHelp;
};
struct CommandLine {
    // The argument, byte for byte as given.
    std::optional<std::string> argument;
    // Set when the program ends at once: 0 after the help or the version, 2 after an error,
    // which names what was wrong on standard error.
    std::optional<int> exitStatus;
    // How many leading arguments, the program's name included, are for the toolkit to read:
    // all of them, or those before "--".
    int toolkitArguments = 0;
};
CommandLine ReadCommandLine(int argc, char** argv, const CommandLineUsage& usage);

// Owns the Qt application; create one before any form.
class Application {
public:
    Application(int& argc, char** argv);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Raises Load, shows the form unless Load unloaded it, runs the event loop; returns the status.
int Run(Form& startup);
// Raises Load and shows the form without entering the event loop, for a caller that drives
// events itself.
void Start(Form& startup);
// Runs one piece of code as the toolkit runs an event handler: ending and failures are caught.
void Dispatch(const std::function<void()>& handler);

// Raises the form's Unload event, then hides it.
void Unload(Form& form);
[[noreturn]] void End(int status = 0);
bool HasEnded();
int ExitStatus();

// The message box with style 16 and the title "FATAL ERROR", then the start-up form is
// unloaded; nothing after it runs.
[[noreturn]] void FatalErrorReport(const std::string& message);

inline constexpr int kMbOk = 0;
inline constexpr int kMbIconError = 16;
int MsgBox(const std::string& prompt, int style = kMbOk, const std::string& title = "");
// What a browse action leaves in the input box: the field's new text and the message line.
struct BrowseResult {
    std::string field;
    std::string message;
};
// Given the field's text; nothing when nothing was chosen, which leaves the box as it was.
using BrowseAction = std::function<std::optional<BrowseResult>(const std::string& field)>;
// Given the answer on OK or Enter: an empty text takes it; any other is said on the message
// line, and the box stays open with the field as it is.
using AnswerCheck = std::function<std::string(const std::string& answer)>;
// The field's text on OK or Enter, an empty text on Cancel. With a browse action the field
// holds a path: it completes file and folder names, and a "Browse…" button runs the action.
std::string InputBox(const std::string& prompt, const std::string& title,
                     const std::string& defaultText, const BrowseAction& browse = {},
                     const AnswerCheck& check = {});

// The desktop's dialog for choosing one existing file, starting in folder with the filter of
// index shown; each filter is a name with its patterns in brackets, "BMP pictures (*.bmp)".
// An empty text on Cancel.
std::string GetOpenFileName(const std::string& title, const std::string& folder,
                            const std::vector<std::string>& filters, std::size_t shown = 0);

// The executable's directory without a trailing separator, as the bytes the system names it
// with; throws std::runtime_error, which ends the program, when it cannot be found.
std::string AppPath();
// The player's folders: home, pictures and this program's own data; the last two may not
// exist yet.
std::string HomePath();
std::string PicturesPath();
std::string AppDataPath();
// This program's folder among the player's state: $XDG_STATE_HOME/plaquor, or
// ~/.local/state/plaquor when that is unset or not absolute. It may not exist yet.
std::string StatePath();
void SetAppPath(const std::string& path);

// Values n / 2^24 in [0, 1). Randomize reseeds from the clock unless a source is supplied.
void Randomize();
float Rnd();
void SetRandomSource(std::function<float()> source);

} // namespace platform

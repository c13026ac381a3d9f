// The window the game is written against: a form with controls laid out in twips and
// retained drawing surfaces beneath them. Plain C++ on the outside; the toolkit underneath
// stays in the implementation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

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

class Form;
// The widget behind a control, defined by each implementation of the toolkit.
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

} // namespace platform

// Stand-ins for the parts of the Win32 layer still being written, so that the whole program
// links meanwhile; each part removes its own section when it lands.
#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/gdi.h"
#include "platform/lifetime.h"
#include "platform/win32/accessibility.h"
#include "platform/win32/window.h"

#include <cstdlib>

#define PENDING std::abort()

// ---- the form and its controls, the program's lifetime, the keys and the drawing

namespace platform {

class ControlWidget {};
class FormWidget {};
class Surface {};

Color SystemColor(int) {
    PENDING;
}
std::string KeyText(Key) {
    PENDING;
}

Control::Control(Form& parent, std::unique_ptr<ControlWidget> widget)
    : form_(parent), widget_(std::move(widget)) {}
Control::~Control() = default;
void Control::SetLeft(float) {
    PENDING;
}
void Control::SetTop(float) {
    PENDING;
}
void Control::SetWidth(float) {
    PENDING;
}
void Control::SetHeight(float) {
    PENDING;
}
void Control::Move(float, float, float, float) {
    PENDING;
}
void Control::SetVisible(bool) {
    PENDING;
}
void Control::SetTabIndex(int) {
    PENDING;
}
void Control::SetToolTip(const std::string&) {
    PENDING;
}
void Control::SetAccessibleName(const std::string&) {
    PENDING;
}
void Control::SetAccessibleDescription(const std::string&) {
    PENDING;
}
void Control::AdoptWidgetSize() {
    PENDING;
}
void Control::ApplyGeometry() {
    PENDING;
}

CommandButton::CommandButton(Form& parent) : Control(parent, nullptr) {
    PENDING;
}
void CommandButton::SetCaption(const std::string&) {
    PENDING;
}
void CommandButton::OnClick(std::function<void()>) {
    PENDING;
}

Label::Label(Form& parent) : Control(parent, nullptr) {
    PENDING;
}
void Label::SetCaption(const std::string&) {
    PENDING;
}
void Label::Resized() {
    PENDING;
}

Shape::Shape(Form& parent) : Control(parent, nullptr) {
    PENDING;
}
void Shape::SetBackStyle(BackStyle) {
    PENDING;
}
void Shape::SetBackColor(Color) {
    PENDING;
}

PictureBox::PictureBox(Form& parent) : Control(parent, nullptr) {
    PENDING;
}
PictureBox::~PictureBox() = default;
void PictureBox::SetAutoRedraw(bool) {
    PENDING;
}
Color PictureBox::BackColor() const {
    PENDING;
}
float PictureBox::ScaleWidth() const {
    PENDING;
}
float PictureBox::ScaleHeight() const {
    PENDING;
}
std::int32_t PictureBox::hDC() const {
    PENDING;
}
void PictureBox::Cls() {
    PENDING;
}
void PictureBox::Resized() {
    PENDING;
}

Form::Form() {
    PENDING;
}
Form::~Form() = default;
void Form::SetCaption(const std::string&) {
    PENDING;
}
Color Form::BackColor() const {
    PENDING;
}
void Form::SetBackColor(Color) {
    PENDING;
}
void Form::SetAutoRedraw(bool) {
    PENDING;
}
void Form::SetWidth(float) {
    PENDING;
}
void Form::SetHeight(float) {
    PENDING;
}
float Form::ScaleWidth() const {
    PENDING;
}
float Form::ScaleHeight() const {
    PENDING;
}
std::int32_t Form::hDC() const {
    PENDING;
}
void Form::Cls() {
    PENDING;
}
void Form::OnKey(Key, bool, std::function<void()>) {
    PENDING;
}
void Form::AfterNextPaint(std::function<void()>) {
    PENDING;
}
void Form::SetAccessibleTable(AccessibleTable) {
    PENDING;
}
void Form::AccessibleTableChanged() {
    PENDING;
}

struct Application::Impl {};
Application::Application(int&, char**) {
    PENDING;
}
Application::~Application() = default;
int Run(Form&) {
    PENDING;
}
void Start(Form&) {
    PENDING;
}
void Dispatch(const std::function<void()>& handler) {
    handler();
}
void Unload(Form&) {
    PENDING;
}
void End(int) {
    PENDING;
}
bool HasEnded() {
    return false;
}
int ExitStatus() {
    return 0;
}
void FatalErrorReport(const std::string&) {
    PENDING;
}

std::int32_t CreateCompatibleDC(std::int32_t) {
    PENDING;
}
std::int32_t LoadImageA(std::int32_t, const std::string&, std::uint32_t, std::int32_t, std::int32_t,
                        std::uint32_t) {
    PENDING;
}
std::int32_t LoadBitmapFromMemory(std::span<const std::uint8_t>) {
    PENDING;
}
std::vector<std::uint8_t> ReadBmpBytes(int) {
    PENDING;
}
std::int32_t SelectObject(std::int32_t, std::int32_t) {
    PENDING;
}
std::int32_t GetObjectA(std::int32_t, std::int32_t, BITMAP*) {
    PENDING;
}
std::int32_t DeleteDC(std::int32_t) {
    PENDING;
}
std::int32_t DeleteObject(std::int32_t) {
    PENDING;
}
std::int32_t BitBlt(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t, std::int32_t, std::int32_t, std::uint32_t) {
    PENDING;
}
std::int32_t StretchBlt(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                        std::uint32_t) {
    PENDING;
}
int LiveGdiObjects() {
    PENDING;
}

} // namespace platform

HWND platform::win32::DialogOwner() {
    PENDING;
}

// ---- what screen readers are told

namespace platform::win32 {

LRESULT AnswerGetObject(HWND, const AccessibleTable&, WPARAM, LPARAM) {
    return 0;
}
void AccessibleTableChanged(HWND, const AccessibleTable&) {}
void AccessibleTableFocused(HWND, const AccessibleTable&) {}
void AccessibleBoardGone(HWND) {}

} // namespace platform::win32

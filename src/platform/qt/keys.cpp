// The keys a form reacts to: whichever of its controls has the focus, the form takes them before
// the control does, as presses of keys rather than shortcuts, so that a screen reader's key
// listeners see them first (Qt's bridge passes key presses to them, never shortcuts). An open
// dialog, being a window of its own, keeps them from the form.
#include "platform/form.h"
#include "platform/qt/widgets.h"

#include <QKeySequence>
#include <QList>

namespace platform {

namespace {

// The platform's binding of a standard command, or the usual one where it binds none (Qt's
// offscreen platform binds no Quit).
QList<QKeySequence> BindingOr(QKeySequence::StandardKey command, QKeyCombination usual) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(command);
    if (keys.isEmpty())
        keys.append(QKeySequence(usual));
    return keys;
}

QList<QKeySequence> SequencesOf(Key key) {
    switch (key) {
    case Key::kLeft:
        return {QKeySequence(Qt::Key_Left)};
    case Key::kRight:
        return {QKeySequence(Qt::Key_Right)};
    case Key::kUp:
        return {QKeySequence(Qt::Key_Up)};
    case Key::kDown:
        return {QKeySequence(Qt::Key_Down)};
    case Key::kNew:
        return BindingOr(QKeySequence::New, Qt::CTRL | Qt::Key_N);
    case Key::kQuit:
        return BindingOr(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q);
    case Key::kT:
        return {QKeySequence(Qt::Key_T)};
    case Key::kCtrlR:
        return {QKeySequence(Qt::CTRL | Qt::Key_R)};
    case Key::kCtrlShiftN:
        return {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)};
    }
    return {};
}

} // namespace

std::string KeyText(Key key) {
    return SequencesOf(key).constFirst().toString(QKeySequence::NativeText).toStdString();
}

void Form::OnKey(Key key, bool repeats, std::function<void()> handler) {
    widget_->addKey(SequencesOf(key), repeats, std::move(handler));
}

} // namespace platform

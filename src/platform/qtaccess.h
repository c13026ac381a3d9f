// The Qt side of the toolkit's objects, for the platform's own files and for tests and tools
// that drive the real widgets. The game's code never includes this.
#pragma once

#include "platform/toolkit.h"

#include <QString>
#include <QWidget>
#include <string>

namespace platform {

QWidget* WidgetOf(const Control& control);
QWidget* WidgetOf(const Form& form);

// A text of the game as Qt shows it: CR LF becomes a new line.
QString ToQt(const std::string& text);

// The form that Start raised, or null once it is gone.
Form* StartupForm();

// Back to the state of a fresh start: not ended, no start-up form, random numbers from the
// clock.
void ResetProgramState();

} // namespace platform

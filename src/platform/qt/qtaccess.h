// The Qt side of the toolkit's objects, for the platform's own files and for tests and tools
// that drive the real widgets. The game's code never includes this.
#pragma once

#include "platform/form.h"

#include <QIODevice>
#include <QImage>
#include <QString>
#include <QWidget>
#include <string>

namespace platform {

QWidget* WidgetOf(const Control& control);
QWidget* WidgetOf(const Form& form);
// The focus stop of the form's table, null before the table is set.
QWidget* TableWidgetOf(const Form& form);

// A text of the game as Qt shows it: CR LF becomes a new line.
QString ToQt(const std::string& text);

// The image as a BMP onto device; false when it could not all be written.
bool WriteBmp(const QImage& image, QIODevice& device);

// The form that Start raised, or null once it is gone.
Form* StartupForm();

// Back to the state of a fresh start: not ended, no start-up form, the application directory
// beside the program, and random numbers from the generator's starting state.
void ResetProgramState();
// No memory context or bitmap left, as at a fresh start; the surfaces of live controls stay.
void ResetGdiObjects();
// The generator at its starting state, before any reseed, and no supplied source.
void ResetRandomNumbers();

} // namespace platform

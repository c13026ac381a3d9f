// Inside the platform layer: what screen readers are told of the form and its controls.
#pragma once

namespace platform {

class FormWidget;

// The interfaces of the platform's own widgets; called once the application exists.
void InstallAccessibleInterfaces();
// Readers that have been shown the form's table hear of each cell whose name changed.
void TellTableChanged(FormWidget& form);

} // namespace platform

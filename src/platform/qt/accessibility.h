// Inside the platform layer: what screen readers are told of the form and its controls.
#pragma once

namespace platform {

class FormWidget;

// The interfaces of the platform's own widgets; called once the application exists.
void InstallAccessibleInterfaces();
// Readers hear of each cell of the form's table whose name changed; after a change the table
// takes the focus, and the reader's focus goes to the cell the table names.
void TellTableChanged(FormWidget& form);
// While the table has the focus, readers are told that it rests on the cell the table names.
void TellTableFocus(FormWidget& form);

} // namespace platform

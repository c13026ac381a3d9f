// The program's life: the application object, the event loop, and an end that is final.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class Form;

// Thrown by End and caught only by the toolkit's own event wrappers, so nothing of the game
// runs after the program has been ended.
struct ProgramEnded {
    int status;
};

// Owns the window toolkit's application; create one before any form.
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

} // namespace platform

// Runs a program as a child process and collects what the tests read of it.
#pragma once

#include <QByteArray>
#include <cerrno>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct ChildRun {
    int status = -1; // the exit status; -1 when the child did not exit normally
    QByteArray out;
    long peakKiB = 0;
};

// Runs program with args in folder, with this process's environment and env ("NAME=value"
// each, in place of a variable of the same name).
inline ChildRun RunChild(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const std::vector<std::string>& env = {}) {
    // Everything the child needs is made before the fork: only exec-safe calls follow it.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : env)
            replaced = replaced || extra.starts_with(name);
        if (!replaced)
            envp.push_back(*entry);
    }
    for (const std::string& extra : env)
        envp.push_back(const_cast<char*>(extra.c_str()));
    envp.push_back(nullptr);

    int ends[2];
    if (pipe(ends) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        if (chdir(folder.c_str()) == 0)
            execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(ends[1]);
    ChildRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got > 0)
            run.out.append(buffer, got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(ends[0]);
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakKiB = usage.ru_maxrss;
    }
    return run;
}

// Runs a program as a child process and collects what the tests read of it.
#pragma once

#include <QByteArray>
#include <cerrno>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct ChildRun {
    int status = -1; // the exit status; -1 when the child did not exit normally
    QByteArray out;
    QByteArray err;
    long peakKiB = 0;
};

// Runs program with args in folder, with this process's environment and env ("NAME=value"
// each, in place of a variable of the same name; "NAME" alone takes the variable away).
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
            replaced = replaced || extra.starts_with(name) || extra + "=" == name;
        if (!replaced)
            envp.push_back(*entry);
    }
    for (const std::string& extra : env) {
        if (extra.find('=') != std::string::npos)
            envp.push_back(const_cast<char*>(extra.c_str()));
    }
    envp.push_back(nullptr);

    int out[2];
    int err[2];
    if (pipe(out) != 0)
        return {};
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (const int end : {out[0], out[1], err[0], err[1]})
            close(end);
        if (chdir(folder.c_str()) == 0)
            execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    ChildRun run;
    // Both streams at once, so that a child that fills one is never left waiting on it.
    pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    QByteArray* into[2] = {&run.out, &run.err};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (poll(streams, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || !streams[i].revents)
                continue;
            const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, got);
            } else if (got == 0 || errno != EINTR) {
                close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& stream : streams) {
        if (stream.fd >= 0)
            close(stream.fd);
    }
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakKiB = usage.ru_maxrss;
    }
    return run;
}

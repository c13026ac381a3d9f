// A file removed by a thread of its own as soon as something happens to it, to try the game
// on a file that goes between two of its steps.
#pragma once

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

// From a thread of its own, removes a file the first time one of events happens to it.
class RemovedOn {
public:
    RemovedOn(const QString& path, std::uint32_t events)
        : path_(QFile::encodeName(path).toStdString()), fd_(inotify_init1(IN_CLOEXEC)) {
        EXPECT_GE(inotify_add_watch(fd_, path_.c_str(), events), 0);
        thread_ = std::thread([this] {
            alignas(inotify_event) char buffer[4096];
            pollfd ready{fd_, POLLIN, 0};
            while (!stop_) {
                if (poll(&ready, 1, 20) > 0 && read(fd_, buffer, sizeof buffer) > 0) {
                    removed_ = unlink(path_.c_str()) == 0;
                    return;
                }
            }
        });
    }
    RemovedOn(const RemovedOn&) = delete;
    RemovedOn& operator=(const RemovedOn&) = delete;
    ~RemovedOn() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }

    // Whether the file was removed: an event already queued may not have been taken yet on a
    // loaded machine, so the thread is given a while to take it.
    bool Removed() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!removed_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return removed_;
    }

private:
    std::string path_;
    int fd_;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> removed_ = false;
    std::thread thread_;
};

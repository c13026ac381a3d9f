// Calls a function once the widget's first paint has finished, for the tests and benchmarks
// that end a start-up there. Header only, so that programs without the test support use it.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <functional>
#include <utility>

class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QObject* widget, std::function<void()> then, QObject* parent = nullptr)
        : QObject(parent), then_(std::move(then)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // A zero timer fires after the paint and the flush of the frame to the screen.
            QTimer::singleShot(0, then_);
        }
        return false;
    }

private:
    std::function<void()> then_;
};

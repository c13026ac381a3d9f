// The texts a widget draws, each with the font it is drawn in and the rectangle that font's
// metrics give it, caught by painting the widget onto a device that records text and draws
// nothing.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QWidget>
#include <climits>
#include <vector>

struct DrawnText {
    QString text;
    QFont font;
    QRectF rect; // in the widget, from the baseline up by the ascent and down by the descent
};

class TextRecorder : public QPaintDevice {
public:
    // Paints widget, as it paints itself on the screen, and collects what it draws as text.
    static std::vector<DrawnText> TextsOf(QWidget* widget) {
        TextRecorder device(widget);
        widget->render(&device, {}, {}, QWidget::DrawChildren);
        return device.engine_.texts;
    }

    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return widget_->width();
        case PdmHeight:
            return widget_->height();
        case PdmWidthMM:
            return widget_->widthMM();
        case PdmHeightMM:
            return widget_->heightMM();
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return widget_->logicalDpiX();
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return widget_->logicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    explicit TextRecorder(QWidget* widget) : widget_(widget) {}

    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override {
            if (state.state() & DirtyTransform)
                transform_ = state.transform();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            const QFontMetricsF metrics(item.font(), paintDevice());
            const QPointF baseline = transform_.map(at);
            texts.push_back({item.text(), item.font(),
                             QRectF(baseline.x(), baseline.y() - metrics.ascent(),
                                    metrics.horizontalAdvance(item.text()),
                                    metrics.ascent() + metrics.descent())});
        }
        Type type() const override { return User; }

        std::vector<DrawnText> texts;

    private:
        QTransform transform_;
    };

    QWidget* widget_;
    mutable Engine engine_;
};

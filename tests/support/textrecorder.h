#pragma once
// A paint device that keeps the texts drawn on it instead of painting them, for tests
// of what a printout or a widget shows.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>

#include <climits>

// A page that keeps the texts drawn on it, page by page, instead of painting them.
class TextRecorder : public QPaintEngine {
public:
    TextRecorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawLines(const QLineF *, int) override {}
    void drawRects(const QRectF *, int) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override { pages.last() << item.text(); }
    Type type() const override { return QPaintEngine::User; }
    QList<QStringList> pages{QStringList()};
};

// An A4 sheet at 300 dots per inch; newPage() starts the next page's list.
class RecordingSheet : public QPaintDevice {
public:
    QPaintEngine *paintEngine() const override { return &recorder; }
    void newPage() { recorder.pages.append(QStringList()); }
    QStringList allTexts() const
    {
        QStringList out;
        for (const QStringList &page : recorder.pages)
            out << page;
        return out;
    }
    mutable TextRecorder recorder;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return 2480;
        case PdmHeight: return 3508;
        case PdmWidthMM: return 210;
        case PdmHeightMM: return 297;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 300;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }
};


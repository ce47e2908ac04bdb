#pragma once

#include "chart/OpportunityScene.h"

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <map>
#include <utility>
#include <vector>

class QPainter;

// Points picked out on the map: indexes into the scene's points, -1 for none.
struct OpportunityMapMarks {
    int selected = -1;
    int hovered = -1;
};

// Texts drawn above and below the map; saved images carry them, the window has its own.
struct OpportunityMapCaptions {
    QString title;
    QString footer;
};

// Draws the opportunity map (axes, points, legend) into any painter: the window, a PNG image or
// an SVG file. On raster devices each point is a copy of a small picture drawn once per colour,
// which keeps 20,000 points to a few milliseconds; vector devices get real circles.
class OpportunityMapPainter {
public:
    using Marks = OpportunityMapMarks;
    using Captions = OpportunityMapCaptions;

    // Where the points go inside Area when drawn with Font.
    static QRectF plotArea(const QRectF& area, const QFont& font, const Captions& captions = {});
    // The centre of a point in a plot area.
    static QPointF position(const OpportunityScene& scene, const OpportunityPoint& point,
                            const QRectF& plot);
    // The radius of a point: smaller when there are many, so crowds stay readable.
    static double pointRadius(int points);

    void paint(QPainter& painter, const OpportunityScene& scene, const QRectF& area,
               const Marks& marks = {}, const Captions& captions = {});

private:
    const QImage& sprite(int shade, double radius, double pixelRatio);
    void drawPoints(QPainter& painter, const OpportunityScene& scene, const QRectF& plot);
    void drawMarks(QPainter& painter, const OpportunityScene& scene, const QRectF& plot,
                   const Marks& marks);

    // One picture per shade (the colour scale in steps, plus the unrated grey) for each point
    // size and pixel ratio met so far.
    std::map<std::pair<double, double>, std::vector<QImage>> sprites_;
};

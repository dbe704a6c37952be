// Writes the editor's data map: a keyed archive of a dictionary from short texts to PNG images,
// which the editor can put in place of a note whose whole text is one of the keys.
//   make-data-map <output file>
#include "platform/foundation/KeyedArchive.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QVariantMap>

#include <cstdio>
#include <functional>

namespace {

// Only dot() scales with this; the points of the star, check and cross are written for a canvas of
// 32.
constexpr int kSize = 32;

// Runs the given drawing on a transparent square and returns it encoded as PNG. The result of
// save() is not passed on, so a failure would show only as missing bytes.
QByteArray png(const std::function<void(QPainter &)> &draw)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before drawing.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray dot(const QColor &colour)
{
    return png([&](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // A margin of 4 on each side leaves a circle 24 across, from 4 to 28.
        p.drawEllipse(QRectF(4, 4, kSize - 8, kSize - 8));
    });
}

QByteArray stroke(const QColor &colour, const QList<QPolygonF> &lines)
{
    return png([&](QPainter &p) {
        // The round pen reaches 2 pixels beyond each point, so points need at least that distance
        // from the edge.
        p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (const QPolygonF &line : lines)
            p.drawPolyline(line);
    });
}

QByteArray star()
{
    return png([](QPainter &p) {
        QPainterPath path;
        path.moveTo(16, 2);
        path.lineTo(20, 12);
        path.lineTo(30, 12);
        path.lineTo(22, 19);
        path.lineTo(25, 30);
        path.lineTo(16, 23);
        path.lineTo(7, 30);
        path.lineTo(10, 19);
        path.lineTo(2, 12);
        path.lineTo(12, 12);
        // Joins the tenth point, (12, 12), back to the tip at (16, 2).
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF2, 0xB1, 0x1E));
        p.drawPath(path);
    });
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QGuiApplication, which picks its platform on construction; a value already
    // set is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application is made, because Qt removes the options it recognises from
    // argc.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-data-map <output file>\n");
        return 2;
    }

    QVariantMap map;
    map.insert(QStringLiteral("red dot"), dot(QColor(0xE0, 0x3B, 0x3B)));
    map.insert(QStringLiteral("green dot"), dot(QColor(0x3B, 0xA5, 0x5C)));
    map.insert(QStringLiteral("blue dot"), dot(QColor(0x3B, 0x72, 0xE0)));
    map.insert(QStringLiteral("check"),
               stroke(QColor(0x2E, 0x8B, 0x57), {QPolygonF({{6, 17}, {13, 24}, {26, 8}})}));
    // Two separate lines, as a single polyline would also connect the ends of the strokes.
    map.insert(QStringLiteral("cross"),
               stroke(QColor(0xC0, 0x39, 0x2B),
                      {QPolygonF({{8, 8}, {24, 24}}), QPolygonF({{24, 8}, {8, 24}})}));
    map.insert(QStringLiteral("star"), star());

    QFile file(QString::fromLocal8Bit(argv[1]));
    // Stops at the first failure. The flush brings out errors that buffering would otherwise hide
    // until the file is closed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(KeyedArchive::archivedData(map)) < 0 || !file.flush()) {
        std::fprintf(stderr, "make-data-map: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

#include "app/result_mark.hpp"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/log_kind.hpp"
#include "app/qt_strings.hpp"

namespace kivotos::app {
namespace {

constexpr int SIZE = 16;

QPixmap blank() {
    QPixmap pixmap(SIZE, SIZE);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon paint_result_icon(Tone tone) {
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(qs(log_color(tone_kind(tone)))));
    p.drawEllipse(QRectF(1, 1, SIZE - 2, SIZE - 2));
    QPen sign(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(sign);
    p.setBrush(Qt::NoBrush);
    switch (tone) {
        case Tone::ok: {
            QPainterPath tick;
            tick.moveTo(4.5, 8.5);
            tick.lineTo(7, 11);
            tick.lineTo(11.5, 5.5);
            p.drawPath(tick);
            break;
        }
        case Tone::warn:
            p.drawLine(QPointF(8, 4.5), QPointF(8, 8.5));
            p.drawPoint(QPointF(8, 11.5));
            break;
        case Tone::err:
            p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
            p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
            break;
    }
    p.end();
    return QIcon(pixmap);
}

}  // namespace

// Painted once: a refresh gives every row of the list its mark.
QIcon result_icon(Tone tone) {
    static const QIcon ok = paint_result_icon(Tone::ok);
    static const QIcon warn = paint_result_icon(Tone::warn);
    static const QIcon err = paint_result_icon(Tone::err);
    return tone == Tone::ok ? ok : tone == Tone::warn ? warn : err;
}

QIcon no_result_icon() {
    static const QIcon none(blank());
    return none;
}

}  // namespace kivotos::app

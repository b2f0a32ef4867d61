#include "launcher/background.h"

#include "launcher/artworkdata.h"

#include "manage/units.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace keldan {

namespace {

// The artwork is drawn for a screen of 96 dots per inch; elsewhere it is
// scaled to the place the twips give it.
QImage artworkImage(const artwork::PackedPicture& picture, const QSize& size)
{
    QImage image = picture.image();
    if (size.isValid() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

BackgroundPicture::BackgroundPicture(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BackgroundPicture::paintEvent(QPaintEvent*)
{
    // The sky and the panel are drawn: a picture of the whole window would
    // cost the start more memory than everything else it shows.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const qreal h = r.height();
    const qreal w = r.width();

    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0.0, QColor(12, 34, 72));
    sky.setColorAt(0.62, QColor(28, 96, 128));
    sky.setColorAt(1.0, QColor(222, 232, 238));
    p.fillRect(r, sky);

    QRadialGradient glow(QPointF(w * 0.28, h * 0.22), w * 0.55);
    glow.setColorAt(0.0, QColor(255, 255, 255, 70));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(r, glow);

    auto hill = [&](qreal base, qreal amp, qreal phase, const QColor& c) {
        QPainterPath path;
        path.moveTo(0, h);
        path.lineTo(0, base);
        for (int i = 0; i <= 40; ++i)
            path.lineTo(w * i / 40.0, base - amp * std::sin((i / 40.0) * 3.1416 * 1.6 + phase));
        path.lineTo(w, h);
        path.closeSubpath();
        p.fillPath(path, c);
    };
    hill(h * 0.60, h * 0.05, 0.4, QColor(52, 120, 140, 180));
    hill(h * 0.66, h * 0.04, 2.1, QColor(90, 150, 160, 200));

    p.setPen(QPen(QColor(255, 255, 255, 160), 1));
    p.setBrush(QColor(250, 250, 252, 235));
    p.drawRoundedRect(QRectF(twips(4650), twips(6050), twips(4800), twips(2150)), 8, 8);

    // The title is lettered artwork, laid over the sky it was drawn on.
    if (m_title.isNull())
        m_title = artworkImage(artwork::title, QSize(twips(4200), twips(1800)));
    p.drawImage(twips(450), twips(900), m_title);
}

QPixmap decorationPicture(const QSize& size)
{
    return QPixmap::fromImage(artworkImage(artwork::decoration, size));
}

QPixmap passwordImage()
{
    return QPixmap::fromImage(artworkImage(artwork::password, QSize(39, 39)));
}

} // namespace keldan

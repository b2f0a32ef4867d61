#include "launcher/background.h"

#include "launcher/artworkdata.h"

#include "widgets/units.h"

#include <QPainter>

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

BackgroundPicture::BackgroundPicture(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BackgroundPicture::paintEvent(QPaintEvent*)
{
    // One picture for sky, title and panel, compiled in as pixels: showing
    // it is a single copy, where drawing the gradients and hills at each
    // start cost more than all the rest of the window's painting.
    if (m_picture.size() != size())
        m_picture = artworkImage(artwork::background, size());
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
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

#include "launcher/background.h"

#include <QPainter>

// The pictures live in the launcher library; a static library's resources
// are registered by hand.
static void registerArtwork()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(artwork);
        return true;
    }();
    Q_UNUSED(done);
}

namespace keldan {

namespace {

// The artwork is drawn for a screen of 96 dots per inch; elsewhere it is
// scaled to the place the twips give it.
QPixmap artwork(const char* name, const QSize& size)
{
    registerArtwork();
    QPixmap pm(QStringLiteral(":/keldan/artwork/") + QLatin1String(name));
    if (size.isValid() && pm.size() != size)
        pm = pm.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return pm;
}

} // namespace

BackgroundPicture::BackgroundPicture(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BackgroundPicture::paintEvent(QPaintEvent*)
{
    if (m_picture.size() != size())
        m_picture = artwork("background.png", size());
    QPainter(this).drawPixmap(0, 0, m_picture);
}

QPixmap decorationPicture(const QSize& size)
{
    return artwork("decoration.png", size);
}

QPixmap passwordImage()
{
    return artwork("password.png", QSize(39, 39));
}

} // namespace keldan

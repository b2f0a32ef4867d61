#pragma once
// Window sizes and positions of the suite are given in twips (1/1440 inch);
// they are placed at the equivalent point of the screen's logical
// resolution.

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace keldan {

inline int twips(int value)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return qRound(value * dpi / 1440.0);
}

inline QSize twipsSize(int width, int height)
{
    return QSize(twips(width), twips(height));
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

} // namespace keldan

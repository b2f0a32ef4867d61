#include "app/appicon.h"

#include "launcher/artworkdata.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

// The icon's sizes as pixel arrays, packed at build time from dist/icons like
// the main window's artwork: the start decodes no picture and looks up no
// image plugin for it. Neither is the icon looked up in the icon theme,
// which on X11 reads the theme's folders and the image plugins and takes
// several times as long.
#include "appicondata.cpp"

namespace keldan {

void setApplicationIcon()
{
    QGuiApplication::setDesktopFileName(QLatin1String(kAppId));
    QIcon icon;
    for (const artwork::PackedPicture* picture :
         {&artwork::appIcon16, &artwork::appIcon32, &artwork::appIcon48, &artwork::appIcon128})
        icon.addPixmap(QPixmap::fromImage(picture->image()));
    QApplication::setWindowIcon(icon);
}

} // namespace keldan

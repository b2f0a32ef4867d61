#pragma once
// The launcher as a desktop application: the identity that ties its window
// to the installed desktop entry (io.keldan.Launcher.desktop), through which
// the desktop shell shows the icon theme's picture, and the window icon
// itself. The window icon is the copy compiled into the program
// (dist/icons/icon.qrc), so a build tree shows it too. It is not looked up
// in the icon theme: on X11 that lookup reads the theme folders and loads
// Qt's image plugins, about as long again as the whole start of the
// launcher.

#include <QApplication>
#include <QIcon>
#include <QString>

namespace keldan {

inline constexpr const char* kAppId = "io.keldan.Launcher";

inline void setApplicationIcon()
{
    QGuiApplication::setDesktopFileName(QLatin1String(kAppId));
    QIcon icon;
    for (const char* size : {"16", "32", "48", "128"})
        icon.addFile(QStringLiteral(":/keldan/icon/%1.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);
}

} // namespace keldan

#pragma once
// The suite's forms name the Korean Windows faces; on Linux desktops they
// are drawn with the Nanum faces of the same kind (fonts-nanum).

#include <QFont>
#include <QString>

namespace keldan {

// The installed family that stands in for `face` ("돋움" -> "NanumGothic",
// "돋움체" -> "NanumGothicCoding", "바탕체" -> "NanumMyeongjo"); any other
// face is returned unchanged.
QString uiFontFamily(const QString& face);

QFont uiFont(const QString& face, qreal pointSize, bool bold = false);

} // namespace keldan

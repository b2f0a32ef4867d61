#include "manage/fonts.h"

namespace keldan {

QString uiFontFamily(const QString& face)
{
    struct Pair {
        const char* face;
        const char* family;
    };
    // Proportional faces map to NanumGothic, fixed-pitch ("체") ones to the
    // coding face, so that grid columns keep their character widths.
    static const Pair pairs[] = {
        {"돋움", "NanumGothic"},          {"돋움체", "NanumGothicCoding"},
        {"굴림", "NanumGothic"},          {"굴림체", "NanumGothicCoding"},
        {"바탕", "NanumMyeongjo"},        {"바탕체", "NanumMyeongjo"},
    };
    for (const Pair& p : pairs) {
        if (face == QString::fromUtf8(p.face))
            return QString::fromLatin1(p.family);
    }
    return face;
}

QFont uiFont(const QString& face, qreal pointSize, bool bold)
{
    QFont font(uiFontFamily(face));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace keldan

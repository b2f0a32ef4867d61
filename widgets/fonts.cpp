#include "widgets/fonts.h"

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
        {"돋움", "NanumGothic"},         {"돋움체", "NanumGothicCoding"}, {"굴림", "NanumGothic"},
        {"굴림체", "NanumGothicCoding"}, {"바탕", "NanumMyeongjo"},       {"바탕체", "NanumMyeongjo"},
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
    // Drawn from the outlines as they are. The desktop's usual slight
    // hinting moves Nanum's strokes by less than a pixel at these sizes,
    // yet makes the font engine load and hint every glyph once more just to
    // measure its advance: a tenth of the launcher's start for no visible
    // difference.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace keldan

#pragma once
// The main window's artwork as pixel arrays, made from launcher/artwork at
// build time (tools/artworkpack).

#include <QImage>

namespace keldan::artwork {

struct PackedPicture {
    int width;
    int height;
    int bytesPerLine;
    QImage::Format format;
    const unsigned char* bits;

    // The picture over the compiled pixels, without copying them.
    QImage image() const { return QImage(bits, width, height, bytesPerLine, format); }
};

extern const PackedPicture background;
extern const PackedPicture decoration;
extern const PackedPicture password;

} // namespace keldan::artwork

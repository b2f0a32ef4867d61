// keldan-artwork-pack: turns the launcher's artwork pictures into pixel
// arrays compiled into the launcher, in the raster engine's own formats, so
// that showing the main window decodes no picture and loads no image plugin.
//
//   keldan-artwork-pack <output.cpp> <name>=<picture> ...

#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: keldan-artwork-pack <output.cpp> <name>=<picture> ...\n");
        return 2;
    }
    QByteArray out;
    out += "// Made by keldan-artwork-pack from the launcher's artwork; not to be edited.\n"
           "#include \"launcher/artworkdata.h\"\n\n"
           "namespace keldan::artwork {\n";
    for (int i = 2; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            std::fprintf(stderr, "keldan-artwork-pack: %s is not <name>=<picture>\n", argv[i]);
            return 2;
        }
        const QByteArray name = arg.left(eq).toUtf8();
        const QString path = arg.mid(eq + 1);
        QImage image(path);
        if (image.isNull()) {
            std::fprintf(stderr, "keldan-artwork-pack: cannot read %s\n", qPrintable(path));
            return 1;
        }
        // Opaque pictures are blitted as they are; the others are kept
        // premultiplied, the form the raster engine blends without converting.
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
        // One string literal of octal escapes: compilers take a literal of
        // a few megabytes in a moment, an initialiser list of as many
        // numbers in many seconds.
        out += "\nalignas(16) static const char " + name + "Bits[] =";
        const auto* bits = image.constBits();
        const qsizetype size = image.sizeInBytes();
        for (qsizetype b = 0; b < size; ++b) {
            if (b % 32 == 0)
                out += b == 0 ? "\n    \"" : "\"\n    \"";
            const unsigned v = bits[b];
            out += '\\';
            out += char('0' + (v >> 6));
            out += char('0' + ((v >> 3) & 7));
            out += char('0' + (v & 7));
        }
        out += "\";\n";
        out += "const PackedPicture " + name + " = {" + QByteArray::number(image.width()) + ", "
               + QByteArray::number(image.height()) + ", " + QByteArray::number(image.bytesPerLine()) + ", "
               + (image.hasAlphaChannel() ? "QImage::Format_ARGB32_Premultiplied" : "QImage::Format_RGB32") + ", "
               + "reinterpret_cast<const unsigned char*>(" + name + "Bits)};\n";
    }
    out += "\n} // namespace keldan::artwork\n";

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "keldan-artwork-pack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

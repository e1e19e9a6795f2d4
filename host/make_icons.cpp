// Writes the program's icon at every size the desktop asks for, from the one logo picture:
// make_icons LOGO OUTPUT_FOLDER SIZE... gives OUTPUT_FOLDER/<size>x<size>/apps/zeltoplayer.png.

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>

// Scales one picture to each size on the command line in turn and stops at the first failure. Exit
// code 2 means too few arguments or a bad size, 1 a picture that cannot be read or output that
// cannot be written; icons already written stay.
int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: make_icons LOGO OUTPUT_FOLDER SIZE...\n");
        return 2;
    }
    const QImage logo(args[1]);
    if (logo.isNull()) {
        std::fprintf(stderr, "make_icons: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const QDir out(args[2]);
    for (qsizetype i = 3; i < args.size(); ++i) {
        // Text that is not a number converts to 0 and is refused below.
        const int size = args[i].toInt();
        if (size <= 0)
            return 2;
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!out.mkpath(folder))
            return 1;
        // The aspect ratio is kept, so at size 64 a 400x200 logo becomes 64x32.
        const QImage icon = logo.convertToFormat(QImage::Format_ARGB32)
                                .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!icon.save(out.filePath(folder + QStringLiteral("/zeltoplayer.png"))))
            return 1;
    }
    return 0;
}

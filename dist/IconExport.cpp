// Writes the application icon as PNG files for the desktop's icon theme:
// OUT/hicolor/<n>x<n>/apps/tessaril.png for the usual sizes. Run at build time.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "res/Artwork.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tessaril-icons OUT\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(argv[1]).arg(size);
        if (!QDir().mkpath(dir) || !ApplicationIconImage(size).save(dir + "/tessaril.png")) {
            std::fprintf(stderr, "tessaril-icons: cannot write %s\n",
                         dir.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}

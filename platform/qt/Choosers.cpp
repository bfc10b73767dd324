/*
 * Wraps Qt's open-file and folder dialogs, turning pipe-separated filter pairs into Qt name
 * filters and converting the chosen path with AnsiFromQt.
 */
#include "platform/qt/Choosers.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/qt/QtText.h"

QString QtFilterFromPairs(const std::string& filter) {
    const QStringList parts = QString::fromUtf8(filter.c_str()).split('|');
    QStringList filters;
    // For example, "Maps|*.map;||" splits into "Maps", "*.map;", "" and "", which gives "Maps
    // (*.map *.MAP)", and the empty description at i = 2 stops the loop.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            patterns << p;
            // Patterns that are already upper case, such as "*.*", are not added twice.
            if (p.toUpper() != p) patterns << p.toUpper();
        }
        filters << parts[i] + " (" + patterns.join(' ') + ")";
    }
    return filters.join(";;");
}

std::string ChooseOpenFile(QWidget* parent, const std::string& filter) {
    const QString path =
        QFileDialog::getOpenFileName(parent, QString(), QString(), QtFilterFromPairs(filter));
    return AnsiFromQt(path);
}

std::string ChooseFolder(QWidget* parent, const std::string& title) {
    const QString path =
        QFileDialog::getExistingDirectory(parent, QString::fromUtf8(title.c_str()));
    return AnsiFromQt(path);
}

#pragma once
// The bytes of document files on this computer: the text a document loads,
// a picture's image, and the checked write of a text (atomically, then read
// back, so a document only counts as saved when the file holds all of it).

#include "documents/DocumentText.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

class DocumentFiles
{
public:
    struct Picture
    {
        QImage image; // null when it could not be read
        QString error;
        QDateTime fileTime;
    };

    static LoadedDocument readText(const QString& path);
    static Picture readPicture(const QString& path);
    // True when path holds text exactly as encoding writes it; false with the
    // reason in *error.
    static bool writeText(const QString& path, const QByteArray& text, const DocumentEncoding& encoding,
                          QString* error);
    static QDateTime fileTime(const QString& path);
};

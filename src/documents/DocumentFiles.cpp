#include "documents/DocumentFiles.h"

#include <QFileInfo>
#include <QImageReader>

LoadedDocument DocumentFiles::readText(const QString& path)
{
    return DocumentText::load(path);
}

DocumentFiles::Picture DocumentFiles::readPicture(const QString& path)
{
    Picture picture;
    QImageReader reader(path);
    picture.image = reader.read();
    if (picture.image.isNull())
        picture.error = reader.errorString();
    picture.fileTime = fileTime(path);
    return picture;
}

bool DocumentFiles::writeText(const QString& path, const QByteArray& text, const DocumentEncoding& encoding,
                              QString* error)
{
    // Read back before the document counts as saved: an upload sends the
    // file, and it must be the editor's text, all of it.
    return DocumentText::save(path, text, encoding, error) &&
           DocumentText::holds(path, text, encoding, error);
}

QDateTime DocumentFiles::fileTime(const QString& path)
{
    return QFileInfo(path).lastModified();
}

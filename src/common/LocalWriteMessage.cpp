#include "common/LocalWriteMessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace LocalWriteMessage {

bool isDiskFull(const QString& path, const QString& reason)
{
    // Qt's own text for ENOSPC, translated as Qt translates it.
    if (reason == QCoreApplication::translate("QIODevice", "No space left on device"))
        return true;
    // Elsewhere the system's words differ; a disk without a free byte is
    // full whatever they say.
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    return storage.isValid() && storage.isReady() && storage.bytesAvailable() == 0;
}

QString text(const QString& path, const QString& reason)
{
    const QString file = QDir::toNativeSeparators(path);
    if (!isDiskFull(path, reason))
        return QStringLiteral("Cannot write file \"%1\": %2").arg(file, reason);
    return QStringLiteral("The local disk is full: no room left in \"%1\" to write \"%2\" (%3).")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), file, reason);
}

} // namespace LocalWriteMessage

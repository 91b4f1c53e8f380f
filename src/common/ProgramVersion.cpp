#include "common/ProgramVersion.h"

#include <QFile>
#include <QStringList>

void ProgramVersion::clear()
{
    VersionText.clear();
    Major = Minor = Release = Build = 0;
}

bool ProgramVersion::loadVersion(const QString& resourcePath)
{
    clear();
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The resource is one short line; anything longer is not ours.
    const QString text = QString::fromLatin1(file.read(256)).trimmed();
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    quint16 values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint v = parts.at(i).toUInt(&ok, 10);
        if (!ok || v > 0xFFFF)
            return false;
        values[i] = static_cast<quint16>(v);
    }
    Major = values[0];
    Minor = values[1];
    Release = values[2];
    Build = values[3];
    VersionText = QString::number(Major) + u'.' + QString::number(Minor);
    // Releases 1..26 are written as a letter ("a".."z"); a larger release
    // number would give punctuation or worse, so it is spelled out instead.
    if (Release >= 1 && Release <= 26)
        VersionText += QChar(u'a' + (Release - 1));
    else if (Release > 26)
        VersionText += u'.' + QString::number(Release);
    return true;
}

ProgramVersion& VersionInfo()
{
    static ProgramVersion instance;
    return instance;
}

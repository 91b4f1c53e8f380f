/*
 * Fills the derived option values: extension lists, keep-alive interval and host history. Changing
 * a source text or FTPIdle has no effect on them until the matching method runs.
 */
#include "config/AppSettings.h"

#include "common/TextPathSizeHelpers.h"

#include <algorithm>
#include <limits>

QString AppSettings::DefaultImageFiles()
{
    return QStringLiteral("GIF JPG");
}

QString AppSettings::DefaultBinaryFiles()
{
    return QStringLiteral("EXE ZIP DMP RAR TAR ARJ LZH DLL MP3 JAR GIF JPG PNG CLASS ICO MDB PDF");
}

AppSettings::AppSettings()
{
    // Written out because ImageFiles starts as "JPG" alone; RebuildExtensionLists replaces this
    // list.
    ImageExtensionList = {QStringLiteral(".gif"), QStringLiteral(".jpg")};
    ParseExtensionList(DefaultBinaryFiles(), &BinaryExtensionList, u' ');
}

void AppSettings::RebuildExtensionLists()
{
    ParseExtensionList(ImageFiles, &ImageExtensionList, u' ');
    ParseExtensionList(BinaryFiles, &BinaryExtensionList, u' ');
}

void AppSettings::UpdateKeepAliveInterval()
{
    // Computed in 64 bits so a large FTPIdle cannot overflow: 120 gives 60000, 0 is raised to 1.
    const qint64 ms = qint64(FTPIdle) * 500;
    KeepAliveIntervalMs = int(std::clamp<qint64>(ms, 1, std::numeric_limits<int>::max()));
}

void AppSettings::AddHost(const QString& host)
{
    if (host.isEmpty())
        return;
    const auto less = [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    };
    // Relies on the list being sorted by this same comparison; the position found is either the
    // duplicate or the insertion point.
    const auto it = std::lower_bound(HostHistory.begin(), HostHistory.end(), host, less);
    if (it != HostHistory.end() && QString::compare(*it, host, Qt::CaseInsensitive) == 0)
        return;
    HostHistory.insert(it, host);
}

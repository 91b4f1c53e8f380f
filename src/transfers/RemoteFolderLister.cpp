#include "transfers/RemoteFolderLister.h"

#include "common/RemoteText.h"
#include "ftp/FtpClient.h"
#include "ftp/ListingParser.h"

RemoteFolderLister::RemoteFolderLister(FtpClient& ftp, QStringList binaryList)
    : m_ftp(ftp), m_binaryList(std::move(binaryList))
{
}

std::optional<QVector<RemoteEntry>> RemoteFolderLister::list(const QByteArray& absolutePath,
                                                             const std::function<void(const QString&)>& log)
{
    const QString shown = RemoteText::decode(absolutePath);
    if (!RemoteText::isSendable(absolutePath)) {
        log(QStringLiteral("Skipped the folder \"%1\": its name contains a line break.")
                .arg(QString(shown).replace(u'\r', u' ').replace(u'\n', u' ')));
        return std::nullopt;
    }
    m_ftp.HostDirName = absolutePath;
    if (!m_ftp.Cwd()) {
        log(QStringLiteral("Skipped the folder \"%1\": the server did not change into it.").arg(shown));
        return std::nullopt;
    }
    m_ftp.HostFileName.clear();
    QList<QByteArray> lines;
    if (!m_ftp.DirLines(lines)) {
        log(QStringLiteral("Skipped the folder \"%1\": it could not be listed.").arg(shown));
        return std::nullopt;
    }
    ListingParser::Options options;
    options.binaryList = m_binaryList;
    ListingParser::Result result = ListingParser::ParseListing(lines, absolutePath, options);
    QVector<RemoteEntry> rows;
    rows.reserve(result.rows.size());
    for (RemoteEntry& row : result.rows) {
        if (!row.isParent() && row.RawName != ".")
            rows.append(std::move(row));
    }
    return rows;
}

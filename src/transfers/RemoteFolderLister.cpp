#include "transfers/RemoteFolderLister.h"

#include "common/RemoteText.h"
#include "ftp/FtpClient.h"
#include "ftp/ListingParser.h"

#include <QFile>

RemoteFolderLister::RemoteFolderLister(FtpClient& ftp, QString listingFile, QStringList binaryList)
    : m_ftp(ftp), m_listingFile(std::move(listingFile)), m_binaryList(std::move(binaryList))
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
    QFile::remove(m_listingFile);
    m_ftp.HostFileName.clear();
    m_ftp.LocalFileName = m_listingFile;
    if (!m_ftp.Dir()) {
        log(QStringLiteral("Skipped the folder \"%1\": it could not be listed.").arg(shown));
        return std::nullopt;
    }
    QFile file(m_listingFile);
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Skipped the folder \"%1\": its listing could not be read.").arg(shown));
        return std::nullopt;
    }
    ListingParser::Options options;
    options.binaryList = m_binaryList;
    ListingParser::Result result =
        ListingParser::ParseListing(ListingParser::SplitLines(file.readAll()), absolutePath, options);
    file.close();
    QFile::remove(m_listingFile);
    QVector<RemoteEntry> rows;
    rows.reserve(result.rows.size());
    for (RemoteEntry& row : result.rows) {
        if (!row.isParent() && row.RawName != ".")
            rows.append(std::move(row));
    }
    return rows;
}

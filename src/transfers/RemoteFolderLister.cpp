#include "transfers/RemoteFolderLister.h"

#include "common/RemoteText.h"
#include "ftp/FtpClient.h"
#include "ftp/ListingParser.h"

#include <QDir>
#include <QFile>

RemoteFolderLister::RemoteFolderLister(FtpClient& ftp, const QString& folder, QStringList binaryList)
    : m_ftp(ftp), m_file(QDir(folder).filePath(QStringLiteral("quillmark-walk-XXXXXX.lst"))),
      m_binaryList(std::move(binaryList))
{
    if (m_file.open()) {
        m_listingFile = m_file.fileName();
        m_file.close();
    }
}

std::optional<QVector<RemoteEntry>> RemoteFolderLister::list(const QByteArray& absolutePath,
                                                              const std::function<void(const QString&)>& log)
{
    const QString shown = RemoteText::decode(absolutePath);
    if (m_listingFile.isEmpty()) {
        log(QStringLiteral("Skipped the folder \"%1\": no listing file can be made.").arg(shown));
        return std::nullopt;
    }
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
    QVector<RemoteEntry> rows;
    rows.reserve(result.rows.size());
    for (RemoteEntry& row : result.rows) {
        if (!row.isParent() && row.RawName != ".")
            rows.append(std::move(row));
    }
    return rows;
}

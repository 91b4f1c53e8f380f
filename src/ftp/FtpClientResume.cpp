#include "ftp/FtpClientPrivate.h"

#include "ftp/FtpClientInternal.h"

#include "common/CheckedFileWriter.h"
#include "common/RemoteText.h"

#include <QFileInfo>

// Continuing broken transfers (see FtpClient::RestartAt): what a request
// may continue, the REST step, and the partial file of a download.

using namespace FtpClientInternal;

void FtpClientPrivate::setUpResume(int kind, bool convertLineBreaks, bool keepPartial, qint64 restartAt,
                                   qint64 expectedFileSize)
{
    const bool fileTransfer = kind == FtpClient::KindGet || kind == FtpClient::KindPut;
    // An offset counts the server's bytes; after a line-break conversion
    // no local offset matches one.
    const bool resumable = fileTransfer && !convertLineBreaks;
    if (fileTransfer && convertLineBreaks && restartAt > 0)
        status(QStringLiteral("An ASCII transfer cannot continue where it broke off; it starts from the beginning."));
    m_keepPartial = resumable && kind == FtpClient::KindGet && (keepPartial || restartAt > 0);
    m_restartAt = resumable ? qMax<qint64>(restartAt, 0) : 0;
    m_expectedFileSize = resumable && kind == FtpClient::KindGet ? expectedFileSize : -1;
    m_restartRefused = false;
}

void FtpClientPrivate::insertRestart()
{
    if (m_restartAt <= 0)
        return;
    // REST goes right before the transfer command it applies to.
    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        if (m_steps.at(i).type == FtpStep::Transfer) {
            m_steps.insert(i, FtpStep{FtpStep::Restart, "REST " + QByteArray::number(m_restartAt), {350}});
            return;
        }
    }
}

void FtpClientPrivate::onRestartReply(int code, const QByteArray& line)
{
    if (code == 350) {
        advance();
        return;
    }
    // Never a transfer the server did not agree to continue: its data
    // would start at byte 0 and land at the offset.
    m_restartRefused = true;
    finish(code, QStringLiteral("%1 The server refused to continue the transfer at byte %2 (REST), so nothing "
                                "was transferred: %3")
                     .arg(code)
                     .arg(m_restartAt)
                     .arg(RemoteText::decode(line)));
}

bool FtpClientPrivate::openUpload(std::unique_ptr<QFile>& source, QString& why)
{
    source = std::make_unique<QFile>(q->LocalFileName);
    if (q->LocalFileName.isEmpty() || !source->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        why = QStringLiteral("550 Cannot read local file \"%1\": %2").arg(q->LocalFileName, source->errorString());
        return false;
    }
    // A continued upload sends the file from where the server's copy ends.
    if (m_restartAt > 0 && (source->size() < m_restartAt || !source->seek(m_restartAt))) {
        why = QStringLiteral("%1 Cannot continue the upload of \"%2\" at byte %3: the local file has only %4 bytes.")
                  .arg(kErrLocalFile)
                  .arg(q->LocalFileName)
                  .arg(m_restartAt)
                  .arg(source->size());
        return false;
    }
    return true;
}

bool FtpClientPrivate::openDownload(int kind, std::unique_ptr<CheckedFileWriter>& sink)
{
    // The local file is replaced only when the whole transfer succeeded
    // and every byte is on disk, so a failed download never destroys what
    // was there before nor leaves a short file behind; a resumable one
    // keeps its bytes under the partial file's name, never the target's.
    // A listing is the program's own and made again at will.
    const bool sync = q->SyncDownload && kind == FtpClient::KindGet;
    sink = std::make_unique<CheckedFileWriter>(q->LocalFileName,
                                               sync ? CheckedFileWriter::SyncToDisk : CheckedFileWriter::NoSync);
    if (!m_keepPartial)
        return sink->open();
    if (m_restartAt > 0)
        status(QStringLiteral("Continuing the download at byte %1 in \"%2\"")
                   .arg(m_restartAt)
                   .arg(CheckedFileWriter::partialPath(q->LocalFileName)));
    return sink->openPartial(m_restartAt);
}

QString FtpClientPrivate::checkDownloadSize(qint64 total)
{
    if (m_expectedFileSize < 0 || total == m_expectedFileSize)
        return QString();
    // A file that grew past the server's size holds bytes of some other
    // version: nothing of it may be continued.
    if (total > m_expectedFileSize)
        m_sink->dropPartial();
    return QStringLiteral("550 The downloaded file has %1 bytes, but the server reported %2.")
        .arg(total)
        .arg(m_expectedFileSize);
}

void FtpClientPrivate::reportKeptPartial()
{
    const QString partial = CheckedFileWriter::partialPath(q->LocalFileName);
    if (m_keepPartial && QFileInfo::exists(partial))
        status(QStringLiteral("The %1 bytes received so far are kept in \"%2\"; the download can be resumed.")
                   .arg(QFileInfo(partial).size())
                   .arg(partial));
}

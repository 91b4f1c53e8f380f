#include "ftp/FtpClientPrivate.h"

#include "ftp/FtpClientInternal.h"

#include "common/CheckedFileWriter.h"
#include "common/LocalWriteMessage.h"
#include "common/RemoteText.h"

#include <QFileInfo>

// Continuing broken transfers (see FtpClient::RestartAt): what a request
// may continue, the REST step, and the partial file of a download; and
// whether a download has the whole file (see FtpClient::VerifyWholeFile).

using namespace FtpClientInternal;

void FtpClientPrivate::setUpResume(int kind, bool convertLineBreaks, bool keepPartial, qint64 restartAt,
                                   qint64 expectedFileSize)
{
    const bool fileTransfer = kind == FtpClient::KindGet || kind == FtpClient::KindPut;
    // An offset counts the server's bytes; after a line-break conversion
    // no local offset matches one.
    const bool resumable = fileTransfer && !convertLineBreaks;
    if (fileTransfer && convertLineBreaks && restartAt > 0)
        status(QStringLiteral(
            "An ASCII transfer cannot continue where it broke off; it starts from the beginning."));
    m_keepPartial = resumable && kind == FtpClient::KindGet && (keepPartial || restartAt > 0);
    m_restartAt = resumable ? qMax<qint64>(restartAt, 0) : 0;
    m_expectedFileSize = kind == FtpClient::KindGet ? expectedFileSize : -1;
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
    finish(code,
           QStringLiteral("%1 The server refused to continue the transfer at byte %2 (REST), so nothing "
                          "was transferred: %3")
               .arg(code)
               .arg(m_restartAt)
               .arg(RemoteText::decode(line)));
}

bool FtpClientPrivate::openUpload(std::unique_ptr<QFile>& source, QString& why)
{
    source = std::make_unique<QFile>(q->LocalFileName);
    if (q->LocalFileName.isEmpty() || !source->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        why = QStringLiteral("550 Cannot read local file \"%1\": %2")
                  .arg(q->LocalFileName, source->errorString());
        return false;
    }
    // A continued upload sends the file from where the server's copy ends.
    if (m_restartAt > 0 && (source->size() < m_restartAt || !source->seek(m_restartAt))) {
        why = QStringLiteral(
                  "%1 Cannot continue the upload of \"%2\" at byte %3: the local file has only %4 bytes.")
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
    // The sync is for the file a download replaces: a new one loses
    // nothing the server does not still have.
    const bool sync = q->SyncDownload && kind == FtpClient::KindGet;
    sink = std::make_unique<CheckedFileWriter>(q->LocalFileName, sync ? CheckedFileWriter::SyncWhenReplacing
                                                                      : CheckedFileWriter::NoSync);
    if (!m_keepPartial)
        return sink->open();
    if (m_restartAt > 0)
        status(QStringLiteral("Continuing the download at byte %1 in \"%2\"")
                   .arg(m_restartAt)
                   .arg(CheckedFileWriter::partialPath(q->LocalFileName)));
    return sink->openPartial(m_restartAt);
}

QString FtpClientPrivate::checkDownloadSize(qint64 total, int& code)
{
    // The server's own figure rules; a listing's only where the server
    // would not give one.
    qint64 size = m_expectedFileSize >= 0 ? m_expectedFileSize : m_confirmedSize;
    if (m_dataReset) {
        // Whole only by the server's own count, to the byte.
        if (size >= 0 && total == size)
            return QString();
        if (size >= 0 && total > size)
            m_sink->dropPartial();
        code = kErrConnection;
        return resetText(total);
    }
    const bool listed = size < 0 && m_verifyWhole && m_listedFileSize >= 0;
    if (listed)
        size = m_listedFileSize;
    if (size < 0 || total == size)
        return QString();
    if (total > size) {
        // An ASCII copy grows by its line breaks, and a file listed before
        // it grew is simply newer than its listing.
        if (m_convertLineBreaks || listed)
            return QString();
        // A file that grew past the server's size holds bytes of some other
        // version: nothing of it may be continued.
        m_sink->dropPartial();
        code = kErrLocalFile;
        return QStringLiteral("550 The downloaded file has %1 bytes, but the server reported %2.")
            .arg(total)
            .arg(size);
    }
    code = kErrConnection;
    return QStringLiteral("426 The download of %1 is incomplete: %2 of %3 bytes arrived%4.")
        .arg(transferName())
        .arg(total)
        .arg(size)
        .arg(listed ? QStringLiteral(" (the size in the listing; the server does not tell it)") : QString());
}

bool FtpClientPrivate::askSizeAfterData(qint64 received)
{
    if (!m_verifyWhole || m_expectedFileSize >= 0)
        return false;
    // A listing's figure is no proof for a connection that was reset.
    if (!m_dataReset && m_listedFileSize >= 0 && received >= m_listedFileSize)
        return false;
    // Servers refuse SIZE in TYPE A, or count the bytes differently there;
    // an ASCII session goes back to TYPE A before the request ends.
    const QByteArray name = m_steps.at(m_step).command.mid(5);
    QList<FtpStep> steps;
    if (m_convertLineBreaks) {
        FtpStep binary{FtpStep::Command, "TYPE I", {200}};
        binary.anyAnswer = true;
        steps.append(binary);
    }
    steps.append(FtpStep{FtpStep::FileSize, "SIZE " + name, {213}});
    if (m_convertLineBreaks)
        steps.append(FtpStep{FtpStep::Command, "TYPE A", {200}});
    for (qsizetype i = 0; i < steps.size(); ++i)
        m_steps.insert(m_step + 1 + i, steps.at(i));
    advance();
    return true;
}

QString FtpClientPrivate::transferName() const
{
    for (const FtpStep& step : m_steps)
        if (step.type == FtpStep::Transfer)
            return RemoteText::decode(step.command.mid(step.command.indexOf(' ') + 1));
    return QString();
}

QString FtpClientPrivate::resetText(qint64 received) const
{
    return QStringLiteral(
               "426 The download of %1 is incomplete: the server reset the data connection after %2 "
               "bytes.")
        .arg(transferName())
        .arg(received);
}

QString FtpClientPrivate::localWriteError(const CheckedFileWriter& sink)
{
    m_localFileError = sink.reason();
    return LocalWriteMessage::text(sink.path(), sink.reason());
}

void FtpClientPrivate::reportKeptPartial()
{
    const QString partial = CheckedFileWriter::partialPath(q->LocalFileName);
    if (m_keepPartial && QFileInfo::exists(partial))
        status(QStringLiteral("The %1 bytes received so far are kept in \"%2\"; the download can be resumed.")
                   .arg(QFileInfo(partial).size())
                   .arg(partial));
}

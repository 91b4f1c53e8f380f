/*
 * Guides the replacement of one server file around an upload that the caller makes itself.
 * prepare() reads the target's mode and tries the commands needed later. When it returns true the
 * caller uploads to uploadPath() and then calls finish(), or temporaryRefused() if that upload
 * failed. A refusal that leads to a plain STOR goes through direct(), which also clears the
 * temporary path.
 */
#include "transfers/AtomicUpload.h"

#include "common/RemoteText.h"
#include "ftp/FtpClient.h"
#include "ftp/ListingParser.h"
#include "ftp/RemoteFileStamp.h"
#include "transfers/PermissionBits.h"

namespace {

QByteArray folderPart(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash + 1);
}

QByteArray namePart(const QByteArray& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
    return path.mid(path.lastIndexOf('/') + 1);
}

int replyCode(const FtpClient& ftp)
{
    // "550 No such file" gives 550. Text without a leading number gives 0, which the callers do
    // not take for a permanent refusal.
    return ftp.ErrorMessage().left(3).toInt();
}

} // namespace

// Returns false in every case, so that prepare() can return its result directly.
bool AtomicUpload::direct(const QString& why)
{
    m_temporary.clear();
    if (!m_fallBackSaid) {
        m_fallBackSaid = true;
        if (m_log)
            m_log(QStringLiteral(
                      "Saving without a temporary file (%1); later saves of this session may do the same")
                      .arg(why));
    }
    return false;
}

bool AtomicUpload::readTarget(QString* attributes)
{
    QList<QByteArray> lines;
    m_ftp.HostFileName = m_target;
    if (!m_ftp.DirLines(lines))
        return false;
    const ListingParser::Result parsed =
        ListingParser::ParseListing(lines, QByteArray(), ListingParser::Options{});
    for (const RemoteEntry& row : parsed.rows) {
        // The listing may name the file alone or repeat the path it was asked for; both count as a
        // match.
        if (row.isParent() || (row.RawName != namePart(m_target) && row.RawName != m_target))
            continue;
        *attributes = row.isLink() ? QStringLiteral("l") : row.Attributes;
        return true;
    }
    return false;
}

bool AtomicUpload::prepare(const QByteArray& target)
{
    m_target = target;
    m_temporary.clear();
    m_mode.clear();
    m_fallBack = false;
    QString attributes;
    if (!readTarget(&attributes))
        return false; // a new file: there is no live page to protect
    const QChar type = PermissionBits::typeOf(attributes);
    if (type == u'l')
        return direct(QStringLiteral("the file is a link"));
    // Ten characters are the type and nine permission letters, as in "-rw-r--r--". A longer form,
    // such as one with a trailing "+", would hold more than a mode can restore.
    if (type != u'-' || attributes.size() != 10)
        return direct(QStringLiteral("the listing shows no permission mode"));
    m_mode = PermissionBits::fromString(attributes).octalText();
    // Setting the target's own mode again tells whether the server would
    // let us restore it on the temporary file, before any bytes are sent.
    m_ftp.QuoteLine = "SITE CHMOD " + m_mode.toLatin1() + ' ' + m_target;
    if (!m_ftp.Quote())
        return direct(QStringLiteral("the server does not set permission modes"));
    // The uploaded bytes are checked by SIZE; a server without it would
    // only be found out after the temporary upload.
    if (m_sizeRefused || !(m_ftp.Binary() || m_ftp.TypeBinary()))
        return direct(QStringLiteral("the server does not report file sizes"));
    m_ftp.HostFileName = m_target;
    if (!m_ftp.Size()) {
        // Only a lasting refusal of the command is remembered: 500 or 502 sets the flag, while 550
        // concerns this file alone and 421 is temporary.
        m_sizeRefused = m_ftp.Connected() && replyCode(m_ftp) >= 500 && replyCode(m_ftp) != 550;
        return direct(QStringLiteral("the server does not report file sizes"));
    }
    m_temporary = temporaryPath(target);
    return true;
}

bool AtomicUpload::temporaryRefused(int error)
{
    // A 550 together with a local file error came from reading the local file, not from the
    // folder. A 553 counts as a refusal, a 426 does not.
    if (!m_ftp.Connected() || error < 500 || (error == 550 && !m_ftp.LocalFileError().isEmpty()))
        return false;
    m_fallBack = true;
    direct(QStringLiteral("the folder does not take the temporary file"));
    return true;
}

void AtomicUpload::discardTemporary()
{
    // Without a connection the file stays behind; RemoteListing hides it and deletes it after a
    // later listing.
    if (!m_ftp.Connected())
        return;
    m_ftp.HostFileName = m_temporary;
    m_ftp.Dele();
}

bool AtomicUpload::finish(qint64 localSize)
{
    m_fallBack = false;
    m_ftp.HostFileName = m_temporary;
    const bool sized = (m_ftp.Binary() || m_ftp.TypeBinary()) && m_ftp.Size();
    if (!sized) {
        // A server without SIZE cannot show that the bytes arrived whole.
        discardTemporary();
        // The discard comes before direct(), which clears the path that the discard needs.
        m_fallBack = m_ftp.Connected();
        if (m_fallBack)
            direct(QStringLiteral("the server does not report the size of the uploaded file"));
        return false;
    }
    if (RemoteFileStamp::parseSizeReply(m_ftp.LastReply()) != localSize) {
        if (m_log)
            m_log(QStringLiteral("The uploaded file has the wrong size on the server; ") +
                  RemoteText::decode(m_target) + QStringLiteral(" was left as it was"));
        discardTemporary();
        return false;
    }
    // The mode is set before the rename, so the live name never shows a file with the server's
    // default mode.
    m_ftp.QuoteLine = "SITE CHMOD " + m_mode.toLatin1() + ' ' + m_temporary;
    if (!m_ftp.Quote()) {
        discardTemporary();
        m_fallBack = m_ftp.Connected();
        direct(QStringLiteral("the server does not set permission modes"));
        return false;
    }
    m_ftp.HostFileName = m_temporary;
    m_ftp.RenameTarget = m_target;
    if (!m_ftp.Ren()) {
        // Read before the discard, whose DELE brings a reply of its own. A 553 allows a direct
        // STOR, a 450 does not.
        const int code = replyCode(m_ftp);
        discardTemporary();
        m_fallBack = m_ftp.Connected() && code >= 500;
        if (m_fallBack)
            direct(QStringLiteral("the server refuses to rename over the file"));
        return false;
    }
    return true;
}

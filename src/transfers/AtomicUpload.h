#pragma once
// Replaces a server file without ever leaving it half written: the bytes go
// to ".name.quillmark-upload" in the same folder, its size is checked, it is
// given the target's mode (SITE CHMOD; a new file would get the server's
// umask) and then renamed over the target (RNFR/RNTO). Where that cannot be
// done safely (the target is a link, its mode cannot be read or set, the
// folder refuses the temporary file, the rename is refused) the caller sends
// a direct STOR instead; the first such fall-back of a session is logged.
// Runs on the client's waiting forms.

#include "ftp/TemporaryUploadName.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

class FtpClient;

class AtomicUpload
{
public:
    using Log = std::function<void(const QString&)>;

    AtomicUpload(FtpClient& ftp, Log log) : m_ftp(ftp), m_log(std::move(log)) {}

    // "/www/.index.html.quillmark-upload" for "/www/index.html".
    static QByteArray temporaryPath(const QByteArray& target)
    {
        return TemporaryUploadName::forTarget(target);
    }

    // Decides how target (absolute or relative to the server's folder) is
    // replaced. True: upload to uploadPath() and call finish() afterwards.
    // False: a direct STOR of target (the reason logged once a session).
    bool prepare(const QByteArray& target);
    QByteArray target() const { return m_target; }
    QByteArray uploadPath() const { return m_temporary; }
    // The temporary upload failed with this error: true when the folder
    // refused the file (a direct STOR is then the way), false for a
    // connection fault (nothing else is tried; the live file is untouched).
    bool temporaryRefused(int error);
    // After the temporary upload of localSize bytes: size, mode, rename.
    // False when it could not be completed; the temporary file is then
    // removed where the server still answers, and a direct STOR may follow
    // when fallBackToDirect() says so.
    bool finish(qint64 localSize);
    bool fallBackToDirect() const { return m_fallBack; }

    // A new session logs its first fall-back again.
    void newSession() { m_fallBackSaid = m_sizeRefused = false; }

private:
    bool readTarget(QString* attributes);
    bool direct(const QString& why);
    void discardTemporary();

    FtpClient& m_ftp;
    Log m_log;
    QByteArray m_target;
    QByteArray m_temporary;
    QString m_mode;
    bool m_fallBack = false;
    bool m_fallBackSaid = false;
    bool m_sizeRefused = false; // this session's server has no SIZE
};

/*
 * Turns the outcome of a request into the line a user or the log reads. message() picks between
 * the local reason, the server's words and the wording of faultText(), which is looked up for
 * translation at each call, so the result follows the translators installed at that moment.
 */
#include "remote/RemoteResult.h"

#include <QCoreApplication>

QString RemoteResult::faultText(RemoteFault fault)
{
    // Without a default branch, a compiler that checks enum switches can name a RemoteFault added
    // later but given no text here.
    switch (fault) {
    case RemoteFault::None:
        return QCoreApplication::translate("RemoteResult", "Done");
    case RemoteFault::NotFound:
        return QCoreApplication::translate("RemoteResult", "Not found on the server");
    case RemoteFault::PermissionDenied:
        return QCoreApplication::translate("RemoteResult", "Permission denied");
    case RemoteFault::Unsupported:
        return QCoreApplication::translate("RemoteResult", "The server does not support this");
    case RemoteFault::Refused:
        return QCoreApplication::translate("RemoteResult", "Refused by the server");
    case RemoteFault::LoginRefused:
        return QCoreApplication::translate("RemoteResult", "Login refused");
    case RemoteFault::IdentityRejected:
        return QCoreApplication::translate("RemoteResult", "The server's identity was not accepted");
    case RemoteFault::ConnectionLost:
        return QCoreApplication::translate("RemoteResult", "Connection lost");
    case RemoteFault::TimedOut:
        return QCoreApplication::translate("RemoteResult", "Timed out");
    case RemoteFault::Aborted:
        return QCoreApplication::translate("RemoteResult", "Aborted");
    case RemoteFault::LocalFileError:
        return QCoreApplication::translate("RemoteResult", "Local file error");
    case RemoteFault::Busy:
        return QCoreApplication::translate("RemoteResult", "Another request is still running");
    case RemoteFault::TooLarge:
        return QCoreApplication::translate("RemoteResult", "The answer is too large");
    }
    // Reached only by a value outside the listed faults; the text is then empty.
    return {};
}

QString RemoteResult::message() const
{
    // Tested before serverText, so the local reason wins when both are set: localError "Disk full"
    // gives "Local file error: Disk full". With an empty localError the checks below decide.
    if (fault == RemoteFault::LocalFileError && !localError.isEmpty())
        return faultText(fault) + QStringLiteral(": ") + localError;
    // The fault does not matter here: even a successful result returns its server text rather than
    // "Done".
    if (!serverText.isEmpty())
        return serverText;
    return faultText(fault);
}

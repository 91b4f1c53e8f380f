/*
 * Builds the question about an unverified identity, shows it through UserDialogs and maps the
 * pressed button to an Answer. Both text() and ask() rely on differs(), so wording, log line and
 * dialog kind agree on whether the identity changed. Nothing is stored here; acting on TrustAlways
 * is left to the caller.
 */
#include "remote/ServerIdentityQuestion.h"

#include "common/UserDialogs.h"

namespace {
// An empty stored fingerprint means there is nothing to compare with, so a first contact does not
// count as a change.
bool differs(const ServerIdentity& offered, const QByteArray& stored)
{
    return !stored.isEmpty() && stored != offered.fingerprint;
}

// Brackets keep an IPv6 address readable as one unit: "::1" becomes "[::1]", while "example.org"
// stays as it is.
QString hostText(const QString& host)
{
    return host.contains(u':') ? u'[' + host + u']' : host;
}
} // namespace

QString ServerIdentityQuestion::text(const ServerIdentity& offered, const QByteArray& stored)
{
    const QString kind = offered.kindName();
    QString text;
    if (differs(offered, stored))
        text = QStringLiteral("WARNING: THE SERVER'S %1 HAS CHANGED!\n"
                              "It is not the %2 you chose to trust for this site (stored fingerprint "
                              "%3). Someone may be intercepting the connection to read your password and "
                              "files. Connect only if you know why the %2 changed.\n\n")
                   .arg(kind.toUpper(), kind, QString::fromLatin1(stored.toHex(':').toUpper()));
    // One arg() call fills all four places in a single pass, so a "%4" inside the server's details
    // is left alone instead of being replaced.
    text += QStringLiteral("The %1 of %2 could not be verified.\n\n%3\nReason: %4")
                .arg(kind, hostText(offered.host), offered.details, offered.problem);
    return text;
}

ServerIdentityQuestion::Answer
ServerIdentityQuestion::ask(const ServerIdentity& offered, const QByteArray& stored, bool canStore,
                            const std::function<void(const QString&)>& writeLog)
{
    const bool changed = differs(offered, stored);
    // writeLog may be empty; calling an empty std::function would throw.
    if (changed && writeLog)
        writeLog(QStringLiteral("WARNING: the server's %1 is not the one stored for this site.")
                     .arg(offered.kindName()));
    int buttons = UserDialogs::TrustOnce | UserDialogs::Cancel;
    if (canStore)
        buttons |= UserDialogs::TrustAlways;
    const UserDialogs::Button answer = UserDialogs::instance()->ask(
        text(offered, stored), buttons, changed ? UserDialogs::Warning : UserDialogs::Question);
    if (answer == UserDialogs::TrustAlways)
        return Answer::TrustAlways;
    if (answer == UserDialogs::TrustOnce)
        return Answer::TrustOnce;
    // Whatever is not one of the two trust buttons counts as a refusal.
    if (writeLog)
        writeLog(
            QStringLiteral("Connection cancelled: the server's %1 is not trusted.").arg(offered.kindName()));
    return Answer::Refused;
}

/*
 * Turns each FTP operation into a list of protocol steps and hands it to the private object, which
 * holds the sockets, the flags and the results. A request starts through d->start(), with what it
 * needs of the session (nothing, a control connection or a login), how its data are used and the
 * caller's texts that went into its commands. The waiting forms start the same steps and then wait
 * for that request's serial. Properties such as HostFileName are read when the steps are built, so
 * they must be set before the call. Results stay in the private object until they are read or
 * taken.
 */
#include "ftp/FtpClient.h"

#include "ftp/FtpClientPrivate.h"

#include <QSslCipher>

#include <algorithm>
#include <iterator>

namespace {
// A command answered on the control connection alone; ok lists the reply codes that count as
// success for it.
FtpStep cmd(const QByteArray& command, QList<int> ok)
{
    return FtpStep{FtpStep::Command, command, std::move(ok)};
}
// A command whose data travel on a data connection. 226 and 250 are the two closing replies RFC
// 959 gives for a completed transfer, so a dataSetup() step has to come before it.
FtpStep transfer(const QByteArray& command)
{
    return FtpStep{FtpStep::Transfer, command, {226, 250}};
}
FtpStep dataSetup()
{
    return FtpStep{FtpStep::DataSetup, {}, {}};
}
} // namespace

FtpClient::FtpClient(QObject* parent) : QObject(parent), d(std::make_unique<FtpClientPrivate>(this)) {}

FtpClient::~FtpClient()
{
    // Waiting work is dropped before the sockets are aborted, so that nothing is left to be
    // carried on while the object goes away.
    d->m_pending.clear();
    if (d->m_data)
        d->m_data->abort();
    if (d->m_control) {
        // Aborting a socket can emit its signals at once. Disconnected first, the control socket
        // cannot call back into this client while it is being destroyed.
        d->m_control->disconnect(this);
        d->m_control->abort();
    }
}

bool FtpClient::binary() const
{
    return d->m_binary;
}
void FtpClient::setPassive(bool on)
{
    d->m_passive = on;
}
bool FtpClient::passive() const
{
    return d->m_passive;
}
QString FtpClient::errorMessage() const
{
    return d->m_error;
}
QByteArray FtpClient::lastReply() const
{
    return d->m_lastReply;
}
bool FtpClient::restartRefused() const
{
    return d->m_restartRefused;
}

QString FtpClient::partialFileName(const QString& localFile)
{
    return CheckedFileWriter::partialPath(localFile);
}

QString FtpClient::localFileError() const
{
    return d->m_localFileError;
}

QByteArray FtpClient::lastDownloadDigest() const
{
    return d->m_downloadDigest;
}

qint64 FtpClient::lastDownloadSize() const
{
    // An empty digest marks the size as not valid: -1 is given then, since 0 is a real size, that
    // of an empty file.
    return d->m_downloadDigest.isEmpty() ? -1 : d->m_downloadSize;
}

bool FtpClient::lastDownloadSynced() const
{
    return d->m_downloadSynced;
}
bool FtpClient::running() const
{
    return d->m_running;
}

bool FtpClient::encrypted() const
{
    const QSslSocket* tls = d->tlsControl();
    // Without a TLS control socket tls is null and the answer is false. A TLS socket counts only
    // once its handshake is complete.
    return tls && tls->isEncrypted();
}

bool FtpClient::dataProtected() const
{
    // The PROT P flag means nothing by itself: data connections count as protected only while the
    // control connection is encrypted too.
    return encrypted() && d->m_protected;
}

QString FtpClient::cipherText() const
{
    if (!encrypted())
        return QString();
    // encrypted() has just shown that tlsControl() is not null; without that check a plain session
    // would dereference a null pointer here.
    const QSslCipher cipher = d->tlsControl()->sessionCipher();
    return QStringLiteral("%1, %2").arg(cipher.protocolString(), cipher.name());
}

bool FtpClient::certificateRejected() const
{
    return d->m_certRejected;
}

QString FtpClient::tlsRefusal() const
{
    return d->m_tlsRefusal;
}

QSslCertificate FtpClient::peerCertificate() const
{
    return d->m_peerCert.value_or(QSslCertificate());
}

QString FtpClient::certificateProblem() const
{
    return d->m_certProblem;
}

QByteArray FtpClient::fingerprint(const QSslCertificate& certificate)
{
    // A null certificate gives an empty array instead of a digest, so "no certificate" can be told
    // from a real fingerprint, which has 32 bytes.
    return certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
}

const FtpFeatures& FtpClient::features() const
{
    return d->m_features;
}

bool FtpClient::hasFeature(QByteArrayView name) const
{
    return d->m_features.has(name);
}

bool FtpClient::connected() const
{
    // The login flag is not enough, because the socket may have left the connected state since;
    // the pointer is tested before its state is read.
    return d->m_loggedIn && d->m_control && d->m_control->state() == QAbstractSocket::ConnectedState;
}

void FtpClient::connectToServerAsync()
{
    // The order is the protocol's. A plain connect has five steps: greeting, USER, PASS, FEAT,
    // OPTS. Implicit TLS adds PBSZ and PROT, which makes seven, and the explicit modes put AUTH
    // TLS before those, which makes eight. AUTH TLS has to precede USER, or the name and password
    // would cross the network in the clear.
    QList<FtpStep> steps{FtpStep{FtpStep::Greeting, {}, {220}}};
    if (Encryption == Security::ExplicitIfAvailable || Encryption == Security::ExplicitRequired)
        steps.append(FtpStep{FtpStep::AuthTls, "AUTH TLS", {234}});
    if (Encryption != Security::Plain) {
        // Protection of the data connections, agreed before the login so
        // that the first listing is already encrypted.
        steps.append(FtpStep{FtpStep::Command, "PBSZ 0", {200}, true});
        steps.append(FtpStep{FtpStep::Command, "PROT P", {200}, true});
    }
    // 331 asks for the password; 230 means that the server has logged the user in on the name
    // alone.
    steps.append(FtpStep{FtpStep::User, "USER " + UserName, {331, 230}});
    steps.append(cmd("PASS " + PassWord, {230}));
    // Once logged in (and, with TLS, after PBSZ/PROT): what the server
    // offers beyond RFC 959, and UTF-8 names where it offers them.
    steps.append(FtpStep{FtpStep::Feat, "FEAT", {211}});
    // This step is listed before the FEAT answer is known, so whether UTF8 was offered can only be
    // judged when its turn comes; it has a step type of its own for that.
    steps.append(FtpStep{FtpStep::OptsUtf8, "OPTS UTF8 ON", {200}});
    d->start(KindConnect, steps, FtpClientPrivate::Needs::Nothing, FtpClientPrivate::Data::None,
             {UserName, PassWord});
}

void FtpClient::quitAsync()
{
    // Needs only the control connection, so a session whose login failed can still be ended with
    // QUIT.
    d->start(KindQuit, {cmd("QUIT", {221})}, FtpClientPrivate::Needs::Control);
}

void FtpClient::getAsync()
{
    // The data connection is arranged before RETR is sent, because the server needs to know where
    // the data go when it reads the command.
    d->start(KindGet, {dataSetup(), transfer("RETR " + HostFileName)}, FtpClientPrivate::Needs::Login,
             FtpClientPrivate::Data::Download, {HostFileName});
}

void FtpClient::putAsync()
{
    d->start(KindPut, {dataSetup(), transfer("STOR " + HostFileName)}, FtpClientPrivate::Needs::Login,
             FtpClientPrivate::Data::Upload, {HostFileName});
}

void FtpClient::dirAsync()
{
    // With no name the bare command is sent, which lists the current folder, and no trailing blank
    // that a server could take for an empty name.
    const QByteArray list = HostFileName.isEmpty() ? QByteArray("LIST") : "LIST " + HostFileName;
    d->start(KindDir, {dataSetup(), transfer(list)}, FtpClientPrivate::Needs::Login,
             FtpClientPrivate::Data::Download, {HostFileName});
}

bool FtpClient::connectToServer()
{
    connectToServerAsync();
    // m_lastSerial is read right after the start, before the event loop runs again, so the wait is
    // for this request and not for a later one.
    return d->wait(d->m_lastSerial);
}

bool FtpClient::quit()
{
    quitAsync();
    return d->wait(d->m_lastSerial);
}

bool FtpClient::get()
{
    getAsync();
    return d->wait(d->m_lastSerial);
}

bool FtpClient::put()
{
    putAsync();
    return d->wait(d->m_lastSerial);
}

bool FtpClient::dir()
{
    dirAsync();
    return d->wait(d->m_lastSerial);
}

namespace {
// A listing kept in memory: lines holds it on success, nothing on failure.
bool listInMemory(FtpClientPrivate& d, QList<FtpStep> steps, const QByteArray& name, QList<QByteArray>& lines)
{
    lines.clear();
    const bool ok = d.wait(d.start(FtpClient::KindDir, std::move(steps), FtpClientPrivate::Needs::Login,
                                   FtpClientPrivate::Data::Listing, {name}));
    // Moved out whatever the result, so the shared buffer does not hold a large listing, or a
    // failed one's part, until the next request.
    lines = std::exchange(d.m_listingLines, QList<QByteArray>());
    if (!ok)
        lines.clear();
    return ok;
}
} // namespace

void FtpClient::dirLinesAsync()
{
    const QByteArray list = HostFileName.isEmpty() ? QByteArray("LIST") : "LIST " + HostFileName;
    // Lines of an earlier listing that nobody took would otherwise be mixed with those of this
    // one.
    d->m_listingLines.clear();
    d->start(KindDir, {dataSetup(), transfer(list)}, FtpClientPrivate::Needs::Login,
             FtpClientPrivate::Data::Listing, {HostFileName});
}

QList<QByteArray> FtpClient::takeListingLines()
{
    return std::exchange(d->m_listingLines, QList<QByteArray>());
}

bool FtpClient::dirLines(QList<QByteArray>& lines)
{
    const QByteArray list = HostFileName.isEmpty() ? QByteArray("LIST") : "LIST " + HostFileName;
    return listInMemory(*d, {dataSetup(), transfer(list)}, HostFileName, lines);
}

void FtpClient::dirIntoAsync(ListingLineSink& sink)
{
    // Only the pointer is kept, and it is set before the start so that the request about to begin
    // finds it.
    d->m_nextListingSink = &sink;
    dirLinesAsync();
}

bool FtpClient::dirInto(ListingLineSink& sink)
{
    d->m_nextListingSink = &sink;
    QList<QByteArray> none;
    return dirLines(none);
}

namespace {
using Needs = FtpClientPrivate::Needs;

// The facts the machine listing parser reads.
constexpr const char* kReadFacts[] = {"type",       "size",           "sizd",           "modify",
                                      "unix.mode",  "unix.owner",     "unix.ownername", "unix.uid",
                                      "unix.group", "unix.groupname", "unix.gid"};

// "OPTS MLST type;size;...;" with the facts of kReadFacts the server offers
// (its FEAT line "MLST type*;size*;unix.mode;", "*" marking those on), or
// nothing when they are all on already.
QByteArray factsToTurnOn(const QByteArray& offered)
{
    // With "type*;size*;modify;unix.mode;x.foo;" the result is "OPTS MLST
    // type;size;modify;unix.mode;": x.foo is not read, and modify and unix.mode were off. The
    // empty piece after the last semicolon matches no fact and is skipped.
    QByteArray chosen;
    bool anyOff = false;
    for (const QByteArray& fact : offered.split(';')) {
        const bool on = fact.endsWith('*');
        const QByteArray name = on ? fact.chopped(1) : fact;
        const QByteArray lowered = name.toLower();
        if (std::none_of(std::begin(kReadFacts), std::end(kReadFacts),
                         [&](const char* f) { return lowered == f; }))
            continue;
        // Facts already on are named again, because OPTS MLST replaces the whole selection: naming
        // only the missing ones would turn the others off. The server's own spelling is kept.
        chosen += name + ';';
        anyOff = anyOff || !on;
    }
    return anyOff ? "OPTS MLST " + chosen : QByteArray();
}
} // namespace

QList<FtpStep> FtpClient::machineListingSteps(const QByteArray& command)
{
    QList<FtpStep> steps;
    // Chosen once per session, with the first request that will run.
    if (!d->m_mlstFactsChosen && connected() && !running()) {
        // Set even when no OPTS turns out to be needed, so the offer is examined once. A call made
        // while disconnected or busy does not get here and leaves the choice to a later one.
        d->m_mlstFactsChosen = true;
        const QByteArray opts = factsToTurnOn(d->m_features.parameters("MLST"));
        if (!opts.isEmpty()) {
            FtpStep step = cmd(opts, {200});
            step.anyAnswer = true; // facts left off only make the rows poorer
            steps.append(step);
        }
    }
    // MLSD sends its rows over a data connection, while MLST answers for one entry within its 250
    // reply on the control connection and needs no data setup.
    if (command == "MLSD") {
        steps.append(dataSetup());
        steps.append(transfer(HostFileName.isEmpty() ? command : command + ' ' + HostFileName));
    } else {
        steps.append(cmd(HostFileName.isEmpty() ? command : command + ' ' + HostFileName, {250}));
    }
    return steps;
}

bool FtpClient::mlsdLines(QList<QByteArray>& lines)
{
    return listInMemory(*d, machineListingSteps("MLSD"), HostFileName, lines);
}

bool FtpClient::mlsdInto(ListingLineSink& sink)
{
    // Set after the steps are made: making them may not start a request.
    QList<FtpStep> steps = machineListingSteps("MLSD");
    d->m_nextListingSink = &sink;
    QList<QByteArray> none;
    return listInMemory(*d, std::move(steps), HostFileName, none);
}

void FtpClient::mlsdIntoAsync(ListingLineSink& sink)
{
    QList<FtpStep> steps = machineListingSteps("MLSD");
    d->m_nextListingSink = &sink;
    d->start(KindDir, std::move(steps), Needs::Login, FtpClientPrivate::Data::Listing, {HostFileName});
}

void FtpClient::mlstAsync()
{
    // Emptied before the start, so an entry found afterwards belongs to this request and not to an
    // earlier name.
    d->m_mlstEntry.clear();
    d->start(KindMlst, machineListingSteps("MLST"), Needs::Login, FtpClientPrivate::Data::None,
             {HostFileName});
}

bool FtpClient::mlst()
{
    mlstAsync();
    const bool ok = d->wait(d->m_lastSerial);
    if (!ok)
        d->m_mlstEntry.clear();
    // A 250 answer that brought no entry line counts as a failure too, so true means that
    // mlstEntry() has something to read.
    return ok && !d->m_mlstEntry.isEmpty();
}

void FtpClient::statLinesAsync()
{
    d->m_statLines.clear();
    // 211, 212 and 213 are the status replies for system, directory and file; servers differ in
    // which one they give for a path.
    d->start(KindStat, {cmd("STAT " + HostFileName, {211, 212, 213})}, Needs::Login,
             FtpClientPrivate::Data::None, {HostFileName});
}

QList<QByteArray> FtpClient::takeStatLines()
{
    QList<QByteArray> lines;
    // The first line names the reply ("213-Status of ..."); some servers
    // indent the rest by one blank.
    for (qsizetype i = 1; i < d->m_statLines.size(); ++i) {
        const QByteArray& line = d->m_statLines.at(i);
        // At most one blank goes: " -rw-r--r-- 1 ..." becomes "-rw-r--r-- 1 ...", and a line that
        // starts without a blank is left as it is.
        lines.append(line.startsWith(' ') ? line.mid(1) : line);
    }
    d->m_statLines.clear();
    return lines;
}

bool FtpClient::statLines(QList<QByteArray>& lines)
{
    lines.clear();
    statLinesAsync();
    const bool ok = d->wait(d->m_lastSerial);
    if (ok)
        lines = takeStatLines();
    // After a failure this drops the lines that had already come, so a later takeStatLines()
    // cannot return part of an answer.
    d->m_statLines.clear();
    return ok;
}

QByteArray FtpClient::mlstEntry() const
{
    return d->m_mlstEntry;
}

bool FtpClient::mlsdOffered() const
{
    // MLSD has no FEAT line of its own; RFC 3659 announces both commands with MLST. The refusals
    // are kept apart, so a server lacking one can still be asked for the other.
    return hasFeature("MLST") && !d->m_mlsdRefused;
}

bool FtpClient::mlstOffered() const
{
    return hasFeature("MLST") && !d->m_mlstRefused;
}

void FtpClient::noteLinksMarked()
{
    d->m_linksMarked = true;
}

bool FtpClient::linksMarked() const
{
    return d->m_linksMarked;
}

void FtpClient::cwdAsync()
{
    d->start(KindCwd, {cmd("CWD " + HostDirName, {200, 250, 257})}, Needs::Login,
             FtpClientPrivate::Data::None, {HostDirName});
}

bool FtpClient::cwd()
{
    cwdAsync();
    return d->wait(d->m_lastSerial);
}

bool FtpClient::pwd()
{
    // Waits on the serial that start() returns. The folder is not parsed here; it is in the reply
    // line, which lastReply() gives.
    return d->wait(d->start(KindPwd, {cmd("PWD", {250, 257})}, Needs::Login));
}

bool FtpClient::cdUp()
{
    // RFC 959 answers CDUP with 200; most servers say 250.
    return d->wait(d->start(KindCDup, {cmd("CDUP", {200, 250, 257})}, Needs::Login));
}

void FtpClient::typeAsync(bool ascii)
{
    d->start(KindType, {cmd(ascii ? "TYPE A" : "TYPE I", {200})}, Needs::Login);
}

bool FtpClient::typeBinary()
{
    typeAsync(false);
    return d->wait(d->m_lastSerial);
}

bool FtpClient::typeAscii()
{
    typeAsync(true);
    return d->wait(d->m_lastSerial);
}

void FtpClient::mkdAsync()
{
    d->start(KindMkd, {cmd("MKD " + HostFileName, {250, 257})}, Needs::Login, FtpClientPrivate::Data::None,
             {HostFileName});
}

bool FtpClient::mkd()
{
    mkdAsync();
    return d->wait(d->m_lastSerial);
}

void FtpClient::rmdAsync()
{
    d->start(KindRmd, {cmd("RMD " + HostFileName, {250, 257})}, Needs::Login, FtpClientPrivate::Data::None,
             {HostFileName});
}

bool FtpClient::rmd()
{
    rmdAsync();
    return d->wait(d->m_lastSerial);
}

void FtpClient::deleAsync()
{
    d->start(KindDele, {cmd("DELE " + HostFileName, {250, 257})}, Needs::Login, FtpClientPrivate::Data::None,
             {HostFileName});
}

bool FtpClient::dele()
{
    deleAsync();
    return d->wait(d->m_lastSerial);
}

void FtpClient::renAsync()
{
    // RNFR and RNTO form one request, so no other command can come between them; 350 is the
    // server's word that it now waits for the new name. Both names are passed on, since both are
    // the caller's text.
    d->start(KindRen, {cmd("RNFR " + HostFileName, {350}), cmd("RNTO " + RenameTarget, {200, 250, 257})},
             Needs::Login, FtpClientPrivate::Data::None, {HostFileName, RenameTarget});
}

bool FtpClient::ren()
{
    renAsync();
    return d->wait(d->m_lastSerial);
}

void FtpClient::quoteAsync()
{
    // The list of accepted codes is empty because the line can be any command, so no success code
    // can be named beforehand.
    d->start(KindQuote, {cmd(QuoteLine, {})}, Needs::Login, FtpClientPrivate::Data::None, {QuoteLine});
}

bool FtpClient::quote()
{
    quoteAsync();
    return d->wait(d->m_lastSerial);
}

void FtpClient::sizeAsync()
{
    d->start(KindSize, {cmd("SIZE " + HostFileName, {213})}, Needs::Login, FtpClientPrivate::Data::None,
             {HostFileName});
}

bool FtpClient::size()
{
    sizeAsync();
    return d->wait(d->m_lastSerial);
}

void FtpClient::mdtmAsync()
{
    d->start(KindMdtm, {cmd("MDTM " + HostFileName, {213})}, Needs::Login, FtpClientPrivate::Data::None,
             {HostFileName});
}

bool FtpClient::mdtm()
{
    mdtmAsync();
    return d->wait(d->m_lastSerial);
}

void FtpClient::abort()
{
    // The number is the error the request reports; the text repeats it at its start, as the
    // client's own messages do.
    d->abortWith(426, QStringLiteral("426 Operation aborted."));
}

void FtpClient::abortAndWait()
{
    // The abort comes first, so that there is an ended request whose completion flushDone() can
    // see through before this returns.
    abort();
    d->flushDone();
}

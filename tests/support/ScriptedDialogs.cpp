/*
 * Stands in for the application's dialogs and answers them from a queue that the test fills in
 * advance. The expect functions append to m_queue; each dialog call goes through next(), which
 * logs it in m_seen and takes the first expectation if kind and text fit. Order therefore matters:
 * a dialog is compared with the front of the queue alone, not with later entries. A mismatch is
 * recorded in m_failures and fails the test, and the dialog then returns as if the user had
 * cancelled, so the code under test can carry on.
 */
#include "support/ScriptedDialogs.h"

#include <QTest>

namespace {
const char* kindName(ScriptedDialogs::Kind k)
{
    switch (k) {
    case ScriptedDialogs::Kind::Ask:
        return "question";
    case ScriptedDialogs::Kind::Inform:
        return "message";
    case ScriptedDialogs::Kind::Prompt:
        return "prompt";
    case ScriptedDialogs::Kind::OpenFile:
        return "open-file dialog";
    case ScriptedDialogs::Kind::OpenFiles:
        return "open-files dialog";
    case ScriptedDialogs::Kind::SaveFile:
        return "save-file dialog";
    case ScriptedDialogs::Kind::Folder:
        return "folder dialog";
    case ScriptedDialogs::Kind::Compare:
        return "compare view";
    case ScriptedDialogs::Kind::Review:
        return "review of rows";
    }
    return "?";
}
} // namespace

ScriptedDialogs::ScriptedDialogs()
{
    // The previous instance is kept so that the destructor can put it back. Nested objects must
    // therefore be destroyed in reverse order of creation.
    m_previous = UserDialogs::instance();
    UserDialogs::install(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    UserDialogs::install(m_previous);
}

void ScriptedDialogs::clear()
{
    m_queue.clear();
    m_seen.clear();
    m_failures.clear();
}

ScriptedDialogs& ScriptedDialogs::expectAsk(const QString& fragment, Button answer)
{
    // The fields are kind, fragment, button, accept, text and paths; each expect function fills
    // those its dialog reads.
    m_queue.append({Kind::Ask, fragment, answer, true, {}, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectInform(const QString& fragment)
{
    m_queue.append({Kind::Inform, fragment, Ok, true, {}, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectCompare(const QString& fragment, Button answer)
{
    m_queue.append({Kind::Compare, fragment, answer, true, {}, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectPrompt(const QString& fragment, const QString& answer, bool accept)
{
    // With accept false the prompt is cancelled and the answer text is not used.
    m_queue.append({Kind::Prompt, fragment, Ok, accept, answer, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectOpenFile(const QString& path)
{
    // An empty path scripts a user who cancels the dialog. The fragment is left out here, as in
    // the other file and folder expectations, so these match on kind alone.
    m_queue.append({Kind::OpenFile, {}, Ok, !path.isEmpty(), path, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectOpenFiles(const QStringList& paths)
{
    m_queue.append({Kind::OpenFiles, {}, Ok, !paths.isEmpty(), {}, paths});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectSaveFile(const QString& path)
{
    m_queue.append({Kind::SaveFile, {}, Ok, !path.isEmpty(), path, {}});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::expectFolder(const QString& path)
{
    m_queue.append({Kind::Folder, {}, Ok, !path.isEmpty(), path, {}});
    return *this;
}

// Returns the matching expectation, or null after recording a failure. The pointer refers to
// m_current, which the next successful match overwrites, so callers must use it before another
// dialog is asked.
const ScriptedDialogs::Expectation* ScriptedDialogs::next(Kind kind, const QString& text,
                                                          const QString& title)
{
    // Logged before any check, so that even an unexpected dialog appears in m_seen and callers can
    // fill in further details through m_seen.last() whatever the outcome.
    m_seen.append({kind, text, title, 0, {}, {}, NoIcon, {}});
    QString failure;
    if (m_queue.isEmpty()) {
        failure = QStringLiteral("unexpected %1: \"%2\"").arg(QLatin1String(kindName(kind)), text);
    } else if (m_queue.first().kind != kind) {
        failure =
            QStringLiteral("expected a %1 but got a %2: \"%3\"")
                .arg(QLatin1String(kindName(m_queue.first().kind)), QLatin1String(kindName(kind)), text);
    } else if (!text.contains(m_queue.first().fragment) && !title.contains(m_queue.first().fragment)) {
        failure = QStringLiteral("expected a %1 containing \"%2\" but got \"%3\"")
                      .arg(QLatin1String(kindName(kind)), m_queue.first().fragment, text);
    }
    if (!failure.isEmpty()) {
        m_failures.append(failure);
        // qFail() records the failure but does not leave the test function, so the null return is
        // what tells the caller to cancel.
        QTest::qFail(failure.toUtf8().constData(), __FILE__, __LINE__);
        return nullptr;
    }
    // Reached only on a match. After a mismatch the expectation stays at the front and is compared
    // with the next dialog too.
    m_current = m_queue.takeFirst();
    return &m_current;
}

UserDialogs::Button ScriptedDialogs::ask(const QString& text, int buttons, Icon icon, const QString& title)
{
    const Expectation* e = next(Kind::Ask, text, title);
    m_seen.last().buttons = buttons;
    m_seen.last().icon = icon;
    if (!e)
        return Cancel;
    // No answer the user could not give: a question without Cancel cannot
    // be cancelled. (0 offers the default Ok alone.)
    if (!(buttons & e->button) && !(buttons == 0 && e->button == Ok)) {
        const QString failure = QStringLiteral("answered %1 to a question that does not offer it: \"%2\"")
                                    .arg(int(e->button))
                                    .arg(text);
        m_failures.append(failure);
        QTest::qFail(failure.toUtf8().constData(), __FILE__, __LINE__);
    }
    return e->button;
}

UserDialogs::Button ScriptedDialogs::compareTexts(const QString& title, const QString& leftCaption,
                                                  const QString& left, const QString& rightCaption,
                                                  const QString& right, int buttons)
{
    // Both captions are joined into one text, so a fragment can match the left caption, the right
    // one or the title. The compared contents are not searched, just kept in m_seen.
    const Expectation* e = next(Kind::Compare, leftCaption + u'\n' + rightCaption, title);
    m_seen.last().buttons = buttons;
    m_seen.last().left = left;
    m_seen.last().right = right;
    if (!e)
        return Cancel;
    // Unlike in ask(), buttons of 0 gets no exception here, so any scripted answer fails then.
    if (!(buttons & e->button)) {
        const QString failure =
            QStringLiteral("answered %1 to a compare view that does not offer it").arg(int(e->button));
        m_failures.append(failure);
        QTest::qFail(failure.toUtf8().constData(), __FILE__, __LINE__);
    }
    return e->button;
}

void ScriptedDialogs::inform(const QString& text, Icon, const QString& title)
{
    next(Kind::Inform, text, title);
}

bool ScriptedDialogs::promptLine(const QString& title, const QString& question, QString& answer,
                                 bool password)
{
    const Expectation* e = next(Kind::Prompt, question, title);
    m_seen.last().secret = password;
    // The caller's answer string is left untouched when the prompt is cancelled or unexpected.
    if (!e || !e->accept)
        return false;
    answer = e->text;
    return true;
}

QString ScriptedDialogs::chooseOpenFile(const QString& title, const QString& startFolder, const QString&)
{
    // The title is passed as text as well, so that a failure message has something to quote.
    const Expectation* e = next(Kind::OpenFile, title, title);
    m_seen.last().start = startFolder;
    return e && e->accept ? e->text : QString();
}

QStringList ScriptedDialogs::chooseOpenFiles(const QString& title, const QString&, const QString&)
{
    const Expectation* e = next(Kind::OpenFiles, title, title);
    // A cancelled or unexpected dialog gives an empty list, the counterpart of the empty string
    // from the single-path choosers.
    return e && e->accept ? e->paths : QStringList();
}

QString ScriptedDialogs::chooseSaveFile(const QString& title, const QString& startPath, const QString&)
{
    const Expectation* e = next(Kind::SaveFile, title, title);
    m_seen.last().start = startPath;
    return e && e->accept ? e->text : QString();
}

QString ScriptedDialogs::chooseFolder(const QString& title, const QString& startFolder)
{
    const Expectation* e = next(Kind::Folder, title, title);
    m_seen.last().start = startFolder;
    return e && e->accept ? e->text : QString();
}

ScriptedDialogs& ScriptedDialogs::expectReview(const QString& fragment, const QStringList& untick,
                                               bool option, bool accept)
{
    // A review reuses existing fields: the option's tick travels as Yes or No in button, and the
    // fragments of the rows to untick travel in paths.
    m_queue.append({Kind::Review, fragment, option ? Yes : No, accept, {}, untick});
    return *this;
}

bool ScriptedDialogs::reviewRows(const QString& title, const QString& text, QList<ReviewRow>& rows,
                                 const QString& optionText, bool& option)
{
    const Expectation* e = next(Kind::Review, text, title);
    // The rows are copied before anything is unticked, so m_reviewed shows them as the caller
    // offered them, even for a cancelled or unexpected review.
    m_reviewed.append(rows);
    // On this path neither rows nor option has been changed.
    if (!e || !e->accept)
        return false;
    const bool ticked = e->button == Yes;
    // A tick scripted for a review without option text is a failure, as the user would have no box
    // to tick. Scripting it unticked passes either way.
    if (ticked && optionText.isEmpty()) {
        const QString failure = QStringLiteral("ticked the option of a review that offers none");
        m_failures.append(failure);
        QTest::qFail(failure.toUtf8().constData(), __FILE__, __LINE__);
    }
    option = ticked;
    // Rows are only ever unticked here; those without a match keep the state the caller gave them,
    // as do rows that cannot be checked. Matching is by substring, so the fragment "a.html"
    // unticks "docs/a.html" and "data.html" alike, and a fragment that fits no row is passed over
    // silently.
    for (ReviewRow& row : rows) {
        for (const QString& fragment : e->paths) {
            if (row.checkable && row.text.contains(fragment))
                row.checked = false;
        }
    }
    return true;
}

#pragma once
// Answers the program's questions from a queue. Each expected question is
// queued with the answer to give; a question that was not expected, or one
// whose text does not contain the expected fragment, fails the test (the
// failure is recorded and the default answer Cancel is given, so nothing hangs).
// An answer that the question did not offer as a button fails the test too.

#include "common/UserDialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

class ScriptedDialogs : public UserDialogs
{
public:
    enum class Kind { Ask, Inform, Prompt, OpenFile, OpenFiles, SaveFile, Folder, Compare, Review };

    struct Expectation
    {
        Kind kind;
        QString fragment;   // must be contained in the text/question/title ("" = any)
        Button button = Ok; // answer to ask()
        bool accept = true; // answer to prompts and choosers
        QString text;       // typed line, or chosen path
        QStringList paths;  // chooseOpenFiles; reviewRows: the rows to untick
    };

    struct Seen
    {
        Kind kind;
        QString text;
        QString title;
        int buttons = 0;     // the buttons a question offered
        QString left, right; // the texts a compare view showed
        Icon icon = NoIcon;
        QString start;       // where a file or folder chooser started
        bool secret = false; // a prompt hides what is typed
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    ScriptedDialogs& expectAsk(const QString& fragment, Button answer);
    ScriptedDialogs& expectInform(const QString& fragment);
    // The compare view; fragment is looked for in its title and captions.
    ScriptedDialogs& expectCompare(const QString& fragment, Button answer);
    ScriptedDialogs& expectPrompt(const QString& fragment, const QString& answer, bool accept = true);
    ScriptedDialogs& expectOpenFile(const QString& path);
    ScriptedDialogs& expectOpenFiles(const QStringList& paths);
    ScriptedDialogs& expectSaveFile(const QString& path);
    ScriptedDialogs& expectFolder(const QString& path);
    // A review of rows (fragment in its title or text): the rows whose text
    // contains one of untick are unticked, the option is set, and accept
    // answers OK or Cancel.
    ScriptedDialogs& expectReview(const QString& fragment, const QStringList& untick, bool option,
                                  bool accept = true);

    // Everything asked so far, in order, and the failures recorded.
    const QList<Seen>& seen() const { return m_seen; }
    const QStringList& failures() const { return m_failures; }
    bool allAnswered() const { return m_queue.isEmpty(); }
    void clear();

    Button ask(const QString& text, int buttons, Icon icon, const QString& title) override;
    void inform(const QString& text, Icon icon, const QString& title) override;
    Button compareTexts(const QString& title, const QString& leftCaption, const QString& left,
                        const QString& rightCaption, const QString& right, int buttons) override;
    bool promptLine(const QString& title, const QString& question, QString& answer, bool password) override;
    QString chooseOpenFile(const QString& title, const QString& startFolder, const QString& filter) override;
    QStringList chooseOpenFiles(const QString& title, const QString& startFolder,
                                const QString& filter) override;
    QString chooseSaveFile(const QString& title, const QString& startPath, const QString& filter) override;
    QString chooseFolder(const QString& title, const QString& startFolder) override;
    bool reviewRows(const QString& title, const QString& text, QList<ReviewRow>& rows,
                    const QString& optionText, bool& option) override;
    // The rows of each review shown so far, as it got them.
    const QList<QList<ReviewRow>>& reviewedRows() const { return m_reviewed; }

private:
    const Expectation* next(Kind kind, const QString& text, const QString& title);

    QList<Expectation> m_queue;
    Expectation m_current;
    QList<Seen> m_seen;
    QStringList m_failures;
    UserDialogs* m_previous = nullptr;
    QList<QList<ReviewRow>> m_reviewed;
};

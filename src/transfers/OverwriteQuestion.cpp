/*
 * Turns a name clash into Replace, Skip or Cancel and carries the user's choice over to later
 * clashes. ask() looks at m_cancelled first, then at m_forAll, and calls askOnce() to show the box
 * when neither settles the matter.
 */
#include "transfers/OverwriteQuestion.h"

OverwriteQuestion OverwriteQuestion::replacingAll()
{
    OverwriteQuestion q;
    q.m_forAll = UserDialogs::OverwriteAll;
    return q;
}

OverwriteQuestion::Answer OverwriteQuestion::ask(const QString& name, const QString& folder, bool isFolder)
{
    if (m_cancelled)
        return Answer::Cancel;
    // Ok is not among the buttons askOnce() returns, so it can mark "nothing decided yet". After
    // one Skip All, m_forAll is SkipAll and the next call returns Skip without a box.
    UserDialogs::Button answer = m_forAll;
    if (answer == UserDialogs::Ok)
        answer = askOnce(name, folder, isFolder);
    if (answer == UserDialogs::OverwriteAll || answer == UserDialogs::SkipAll)
        m_forAll = answer;
    switch (answer) {
    case UserDialogs::Overwrite:
    case UserDialogs::OverwriteAll:
        return Answer::Replace;
    case UserDialogs::Skip:
    case UserDialogs::SkipAll:
        return Answer::Skip;
    default:
        m_cancelled = true;
        return Answer::Cancel;
    }
}

UserDialogs::Button OverwriteQuestion::askOnce(const QString& name, const QString& folder, bool isFolder)
{
    // A folder is merged, not replaced: its other files stay.
    const QString text =
        isFolder
            ? QStringLiteral("The folder \"%1\" already exists in %2.\nFiles in it with the same names as "
                             "on the server will be replaced; its other files stay.\nDo you want to download "
                             "into it?")
            : QStringLiteral("\"%1\" already exists in %2.\nDo you want to replace it?");
    // The two-argument arg() fills both places in one pass, so a file name that itself contains
    // "%2" is not taken for a placeholder.
    const auto answer =
        UserDialogs::instance()->ask(text.arg(name, folder),
                                     UserDialogs::Overwrite | UserDialogs::OverwriteAll | UserDialogs::Skip |
                                         UserDialogs::SkipAll | UserDialogs::Cancel,
                                     UserDialogs::Question);
    switch (answer) {
    case UserDialogs::Overwrite:
    case UserDialogs::OverwriteAll:
    case UserDialogs::Skip:
    case UserDialogs::SkipAll:
        return answer;
    default:
        return UserDialogs::Cancel; // closed without an answer
    }
}

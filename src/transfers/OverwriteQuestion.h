#pragma once
// The one question a transfer asks when its target has a file of the same
// name (downloads onto the disk and uploads onto the server alike): the
// text names the file and the folder, the buttons read Overwrite,
// Overwrite All, Skip, Skip All, Cancel. One object lives for one command,
// so that an "All" answer holds for the rest of that command; after Cancel
// every further ask answers Cancel and the command queues nothing.

#include "common/UserDialogs.h"

#include <QString>

class OverwriteQuestion
{
public:
    enum class Answer { Replace, Skip, Cancel };

    // A question already answered "Overwrite All": for a folder whose merge
    // the user agreed to as a whole.
    static OverwriteQuestion replacingAll();

    // name already exists in folder (as the user knows it: a native local
    // path or a decoded remote path). isFolder: a folder will be merged.
    Answer ask(const QString& name, const QString& folder, bool isFolder = false);

    bool cancelled() const { return m_cancelled; }

    // The question alone, without the memory: the button pressed, Cancel
    // also for a box closed unanswered.
    static UserDialogs::Button askOnce(const QString& name, const QString& folder, bool isFolder);

private:
    UserDialogs::Button m_forAll = UserDialogs::Ok; // Ok: no "All" answer yet
    bool m_cancelled = false;
};

#pragma once
// The one way the program asks the user something. The program installs the
// widget implementation; tests install a scripted one that answers from a
// queue and fails on a question it did not expect. No widgets in this header.

#include <QList>
#include <QString>
#include <QStringList>

class UserDialogs
{
public:
    // Overwrite, Skip and their "All" forms answer whether a file may be
    // replaced; each shows with its own caption.
    enum Button {
        Ok = 0x1,
        Cancel = 0x2,
        Yes = 0x4,
        No = 0x8,
        Overwrite = 0x10,
        Skip = 0x20,
        OverwriteAll = 0x40,
        SkipAll = 0x80,
        Compare = 0x100,
        SaveCopy = 0x200, // "Save a copy next to it"
        // A certificate that does not verify: accept it for this connection,
        // or store it with the site. Offered with Cancel, the default.
        TrustOnce = 0x400,
        TrustAlways = 0x800,
        // A server that refuses TLS: log in without encryption this time, or
        // always for this server. Offered with Cancel, the default.
        ConnectPlain = 0x10000,
        ConnectPlainAlways = 0x20000,
        // An SSH server's unknown host key: TrustOnce for this run, or
        // record it in the program's known-hosts file ("Always trust").
        // A changed one: replace the recorded key. Both with Cancel, the
        // default.
        TrustKeyAlways = 0x400000,
        ReplaceKey = 0x800000,
    };
    enum Icon { NoIcon, Information, Warning, Error, Question };

    virtual ~UserDialogs() = default;

    // A message box titled with the application title (or title when given);
    // buttons is an OR of Button values; returns the button pressed.
    virtual Button ask(const QString& text, int buttons, Icon icon = Question, const QString& title = {}) = 0;
    // The side-by-side view of two texts with their differences marked;
    // buttons as for ask (Overwrite and Cancel); returns the button pressed.
    virtual Button compareTexts(const QString& title, const QString& leftCaption, const QString& left,
                                const QString& rightCaption, const QString& right, int buttons) = 0;
    virtual void inform(const QString& text, Icon icon = Information, const QString& title = {}) = 0;
    // The one-line prompt: false on Cancel. password shows "*" for each character.
    virtual bool promptLine(const QString& title, const QString& question, QString& answer,
                            bool password = false) = 0;
    // File choosers: an empty result means cancelled.
    virtual QString chooseOpenFile(const QString& title, const QString& startFolder,
                                   const QString& filter = {}) = 0;
    virtual QStringList chooseOpenFiles(const QString& title, const QString& startFolder,
                                        const QString& filter = {}) = 0;
    virtual QString chooseSaveFile(const QString& title, const QString& startPath,
                                   const QString& filter = {}) = 0;
    virtual QString chooseFolder(const QString& title, const QString& startFolder) = 0;

    // One proposed change in a list the user reviews before anything happens.
    struct ReviewRow
    {
        QString text;   // what will happen ("Upload css/site.css")
        QString detail; // why
        bool checked = true;
        bool checkable = true; // false: shown for information (left out, same)
        // 0: always shown; 1: only while the option is ticked (and done only
        // then); -1: only while it is not.
        int withOption = 0;
    };
    // The rows with their ticks, an option below them, OK and Cancel;
    // rows and option come back as the user left them. False on Cancel.
    virtual bool reviewRows(const QString& title, const QString& text, QList<ReviewRow>& rows,
                            const QString& optionText, bool& option) = 0;

    // The instance in use; never null once the program or a test installed one.
    static UserDialogs* instance();
    static void install(UserDialogs* dialogs);

private:
    static UserDialogs* s_instance;
};
